#include "translation/JpegScan.h"

#include <cstdlib>
#include <cstring>

#include "translation/PixelOps.h"

namespace {

constexpr uint8 kSOI = 0xd8, kEOI = 0xd9, kSOS = 0xda, kDHT = 0xc4, kDRI = 0xdd;
constexpr uint8 kRST0 = 0xd0, kRST7 = 0xd7;
// Codes up to this many bits are found by one look-up; longer ones bit by bit.
constexpr int kLookBits = 12;
// Beyond this a DC prediction is damage: 8-bit samples give DC values within +/-2048 * 8.
constexpr int kMaxDc = 1 << 16;

bool is_frame(uint8 marker)
{
	return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool read_tables(const uint8* body, size_t size, JpegScanLayout* out)
{
	while (size > 0) {
		if (size < 17)
			return false;
		int kind = body[0] >> 4, id = body[0] & 15;
		if (kind > 1 || id > 3)
			return false;
		JpegHuffmanTable& table = kind == 0 ? out->dcTable[id] : out->acTable[id];
		int total = 0;
		for (int length = 1; length <= 16; length++) {
			table.counts[length] = body[length];
			total += body[length];
		}
		if (total > 256 || size < size_t(17 + total))
			return false;
		memcpy(table.symbols, body + 17, size_t(total));
		table.symbolCount = total;
		table.defined = true;
		body += 17 + total;
		size -= size_t(17 + total);
	}
	return true;
}

// A table's canonical codes: the code of each symbol and its length; false when the lengths
// give more codes than fit (what the library refuses as a bad table).
struct Codes {
	uint16 code[256] = {};
	uint8 length[256] = {};  // 0: the symbol has no code
	// For reading bit by bit: the largest code of each length (-1: none) and where that
	// length's symbols begin.
	int32 maxCode[18] = {};
	int32 offset[17] = {};
};

bool make_codes(const JpegHuffmanTable& table, bool dc, Codes* out)
{
	if (!table.defined)
		return false;
	int32 code = 0;
	int at = 0;
	for (int length = 1; length <= 16; length++) {
		out->offset[length] = at - code;
		for (int i = 0; i < table.counts[length]; i++, at++, code++) {
			uint8 symbol = table.symbols[at];
			if (dc && symbol > 15)
				return false;
			if (out->length[symbol] == 0) {
				out->code[symbol] = uint16(code);
				out->length[symbol] = uint8(length);
			}
		}
		if (code >= (int32(1) << length))
			return false;
		out->maxCode[length] = table.counts[length] ? code - 1 : -1;
		code <<= 1;
	}
	out->maxCode[17] = 0x7fffffff;
	return true;
}

uint64 read_be64(const uint8* p)
{
	uint64 v;
	memcpy(&v, p, 8);
	return __builtin_bswap64(v);
}

bool has_ff(uint64 w)
{
	uint64 v = ~w;
	return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// Bits written MSB first, with a 0 byte stuffed after every FF.
class BitWriter {
public:
	explicit BitWriter(std::vector<uint8>* out) : fOut(out) {}
	void Put(uint32 bits, int count)
	{
		for (int i = count - 1; i >= 0; i--) {
			fByte = uint8((fByte << 1) | ((bits >> i) & 1));
			if (++fFill == 8) {
				fOut->push_back(fByte);
				if (fByte == 0xff)
					fOut->push_back(0);
				fByte = 0;
				fFill = 0;
			}
		}
	}
	bool Aligned() const { return fFill == 0; }

private:
	std::vector<uint8>* fOut;
	uint8 fByte = 0;
	int fFill = 0;
};

// The bits a DC difference takes: its size category and the value's bits.
int dc_category(int diff)
{
	int magnitude = std::abs(diff), size = 0;
	while (magnitude) {
		size++;
		magnitude >>= 1;
	}
	return size;
}

uint32 dc_bits(int diff, int size)
{
	return uint32(diff >= 0 ? diff : diff + (1 << size) - 1) & ((1u << size) - 1);
}

// Differences for `blocks` blocks that add up to `target`, each of a size the table has a code
// for.
bool plan_dc(const Codes& codes, int target, int blocks, std::vector<int>* diffs)
{
	diffs->clear();
	int rest = target;
	while (rest != 0) {
		int magnitude = std::abs(rest);
		int size = 0;
		for (int s = 15; s >= 1; s--) {
			if (codes.length[s] != 0 && (1 << (s - 1)) <= magnitude) {
				size = s;
				break;
			}
		}
		if (size == 0)
			return false;
		int step = std::min(magnitude, (1 << size) - 1);
		diffs->push_back(rest > 0 ? step : -step);
		rest -= diffs->back();
		if (int(diffs->size()) > blocks)
			return false;
	}
	int left = blocks - int(diffs->size());
	if (left > 0 && codes.length[0] == 0) {
		if (left % 2 != 0 || codes.length[1] == 0)
			return false;
		for (int i = 0; i < left; i += 2) {
			diffs->push_back(1);
			diffs->push_back(-1);
		}
		return true;
	}
	diffs->resize(size_t(blocks), 0);
	return true;
}

}  // namespace

int32 JpegScanLayout::McusPerRow() const
{
	if (scanComponents == 1)
		return component[0].widthInBlocks;
	return (width + maxH * 8 - 1) / (maxH * 8);
}

int32 JpegScanLayout::McuRowsPerRow() const
{
	return scanComponents == 1 ? component[0].v : 1;
}

int64 JpegScanLayout::TotalMcus() const
{
	if (scanComponents == 1) {
		int32 rows = (height * component[0].v + maxV - 1) / maxV;
		return int64(component[0].widthInBlocks) * ((rows + 7) / 8);
	}
	return int64(McusPerRow()) * Rows();
}

bool JpegScanLayout::NeedsRowsAround() const
{
	for (int i = 0; i < scanComponents; i++) {
		if (component[i].v < maxV)
			return true;
	}
	return false;
}

bool ReadJpegScanLayout(const uint8* data, size_t length, JpegScanLayout* out)
{
	if (length < 4 || data[0] != 0xff || data[1] != kSOI)
		return false;
	struct FrameComponent {
		int id, h, v;
	} frame[kJpegMaxScanComponents];
	bool haveFrame = false;
	size_t at = 2;
	while (at + 4 <= length) {
		if (data[at] != 0xff)
			return false;  // stray bytes: the library warns, and bands take no file it warns on
		uint8 marker = data[at + 1];
		if (marker == 0xff) {
			at++;
			continue;
		}
		// Markers without a length (the library passes over them) are not expected before a
		// scan; the bands take no file that has them there.
		if (marker == kEOI || marker == kSOI || (marker >= kRST0 && marker <= kRST7) || marker <= 1)
			return false;
		size_t size = ReadBE16(data + at + 2);
		if (size < 2 || at + 2 + size > length)
			return false;
		const uint8* body = data + at + 4;
		size_t bodySize = size - 2;
		if (is_frame(marker)) {
			if (haveFrame || bodySize < 6)
				return false;
			haveFrame = true;
			out->sequentialHuffman = (marker == 0xc0 || marker == 0xc1) && body[0] == 8;
			out->frameHeightAt = at + 5;
			out->height = ReadBE16(body + 1);
			out->width = ReadBE16(body + 3);
			out->frameComponents = body[5];
			if (out->frameComponents < 1 || out->frameComponents > kJpegMaxScanComponents
				|| bodySize < size_t(6 + 3 * out->frameComponents))
				return false;
			for (int i = 0; i < out->frameComponents; i++) {
				frame[i].id = body[6 + 3 * i];
				frame[i].h = body[7 + 3 * i] >> 4;
				frame[i].v = body[7 + 3 * i] & 15;
				if (frame[i].h < 1 || frame[i].h > 4 || frame[i].v < 1 || frame[i].v > 4)
					return false;
				out->maxH = std::max(out->maxH, frame[i].h);
				out->maxV = std::max(out->maxV, frame[i].v);
			}
		} else if (marker == kDHT) {
			if (!read_tables(body, bodySize, out))
				return false;
		} else if (marker == kDRI) {
			if (bodySize < 2)
				return false;
			out->restartInterval = ReadBE16(body);
		} else if (marker == kSOS) {
			if (!haveFrame || bodySize < 1)
				return false;
			int count = body[0];
			if (count < 1 || count > out->frameComponents || bodySize < size_t(4 + 2 * count))
				return false;
			out->scanComponents = count;
			for (int i = 0; i < count; i++) {
				int id = body[1 + 2 * i], which = -1;
				for (int j = 0; j < out->frameComponents; j++) {
					if (frame[j].id == id)
						which = j;
				}
				if (which < 0)
					return false;
				JpegScanLayout::Component& c = out->component[i];
				c.h = frame[which].h;
				c.v = frame[which].v;
				c.dc = body[2 + 2 * i] >> 4;
				c.ac = body[2 + 2 * i] & 15;
				if (c.dc > 3 || c.ac > 3)
					return false;
				int32 width = (out->width * c.h + out->maxH - 1) / out->maxH;
				c.widthInBlocks = (width + 7) / 8;
			}
			const uint8* tail = body + 1 + 2 * count;
			out->fullScan = count == out->frameComponents && tail[0] == 0 && tail[1] == 63
				&& tail[2] == 0;
			out->dataAt = at + 2 + size;
			return out->width > 0 && out->height > 0;
		}
		at += 2 + size;
	}
	return false;
}

// ---- reading the entropy-coded data ----

// Entries: 0 for codes longer than kLookBits. DC: code length | size << 5. AC: code length plus
// the value's bits | coefficients passed << 5 | 1 << 10 for the end of the block.
// `several`, for AC: as many whole symbols (code and value bits) as the look-up's bits hold, up
// to and with an end of block: their bits | the coefficients they pass << 4 | 1 << 15 when the
// last ends the block; 0 when not even one symbol fits.
struct JpegRowFinder::Lookup {
	uint16 entry[1 << kLookBits] = {};
	uint16 several[1 << kLookBits] = {};
	Codes codes;
	const uint8* symbols = nullptr;
};

namespace {

constexpr uint16 kEndOfBlock = 1 << 10;

void fill_lookup(bool dc, JpegRowFinder::Lookup* lookup);

}  // namespace

JpegRowFinder::JpegRowFinder(const uint8* data, size_t length, const JpegScanLayout& layout)
	: fData(data), fEnd(data + length), fAt(data + layout.dataAt),
	  fMcusPerRow(layout.McusPerRow() * layout.McuRowsPerRow())
{
	if (!layout.sequentialHuffman || !layout.fullScan || layout.restartInterval != 0
		|| layout.dataAt > length)
		return;
	// One look-up per table the scan uses, in the order of its components.
	fLookups.resize(size_t(2 * layout.scanComponents));
	for (int i = 0; i < layout.scanComponents; i++) {
		const JpegScanLayout::Component& c = layout.component[i];
		if (!make_codes(layout.dcTable[c.dc], true, &fLookups[2 * i].codes)
			|| !make_codes(layout.acTable[c.ac], false, &fLookups[2 * i + 1].codes))
			return;
		fill_lookup(true, &fLookups[2 * i]);
		fill_lookup(false, &fLookups[2 * i + 1]);
		fLookups[2 * i].symbols = layout.dcTable[c.dc].symbols;
		fLookups[2 * i + 1].symbols = layout.acTable[c.ac].symbols;
	}
	for (int i = 0; i < layout.scanComponents; i++) {
		const JpegScanLayout::Component& c = layout.component[i];
		int count = layout.scanComponents == 1 ? 1 : c.h * c.v;
		for (int b = 0; b < count; b++) {
			if (fBlocks == kJpegMaxBlocksInMcu)
				return;
			fBlock[fBlocks++] = {&fLookups[2 * i], &fLookups[2 * i + 1], i};
		}
	}
	fReady = fMcusPerRow > 0;
}

JpegRowFinder::~JpegRowFinder() = default;

namespace {

void fill_lookup(bool dc, JpegRowFinder::Lookup* lookup)
{
	const Codes& codes = lookup->codes;
	for (int symbol = 0; symbol < 256; symbol++) {
		int length = codes.length[symbol];
		if (length == 0 || length > kLookBits)
			continue;
		uint16 entry;
		if (dc) {
			entry = uint16(length | symbol << 5);
		} else {
			int run = symbol >> 4, size = symbol & 15;
			if (size == 0)
				entry = run == 15 ? uint16(length | 16 << 5) : uint16(length | kEndOfBlock);
			else
				entry = uint16((length + size) | (run + 1) << 5);
		}
		int first = codes.code[symbol] << (kLookBits - length);
		for (int i = 0; i < (1 << (kLookBits - length)); i++)
			lookup->entry[first + i] = entry;
	}
	if (dc)
		return;
	constexpr int kMask = (1 << kLookBits) - 1;
	for (int bits = 0; bits <= kMask; bits++) {
		int used = 0, passed = 0;
		bool end = false;
		while (used < kLookBits && !end && passed < 64) {
			uint16 one = lookup->entry[(bits << used) & kMask];
			int length = one & 31;
			// Only the look-up's own bits, never the zeros shifted in after them.
			if (one == 0 || used + length > kLookBits)
				break;
			used += length;
			if (one & kEndOfBlock)
				end = true;
			else
				passed += (one >> 5) & 31;
		}
		if (used > 0)
			lookup->several[bits] = uint16(used | passed << 4 | (end ? 1 << 15 : 0));
	}
}

}  // namespace

namespace {

// The bit reader's state, kept in registers while a row is read.
struct BitState {
	uint64 bits;  // MSB first
	int count;    // bits in `bits`
	int pad;      // of which zeros put after the data's end
	const uint8* at;
};

inline __attribute__((always_inline)) void refill(BitState& s, const uint8* end)
{
	while (s.count <= 56) {
		if (s.pad == 0 && s.at + 8 <= end) {
			uint64 word = read_be64(s.at);
			if (!has_ff(word)) {
				int bytes = (64 - s.count) >> 3;
				s.bits |= word >> s.count;
				s.at += bytes;
				s.count += bytes * 8;
				if (s.count < 64)
					s.bits &= ~(~uint64(0) >> s.count);
				return;
			}
		}
		// FF 00 is a data byte FF. Anything else is a marker, which a whole scan has only after
		// its last row; from there on the buffer is filled with zeros, as the library fills it,
		// and a row reached by reading them is not taken.
		if (s.pad != 0 || s.at >= end || (s.at[0] == 0xff && (s.at + 1 >= end || s.at[1] != 0))) {
			s.pad += 8;
			s.count += 8;
			continue;
		}
		uint8 byte = *s.at;
		s.at += byte == 0xff ? 2 : 1;
		s.bits |= uint64(byte) << (56 - s.count);
		s.count += 8;
	}
}

inline void consume(BitState& s, int bits)
{
	s.bits <<= bits;
	s.count -= bits;
}

// A code longer than the look-up, read as the library reads it: lengths tried from the
// shortest. -1 for a code no table holds.
int32 decode_slow(BitState& s, const Codes& codes, const uint8* symbols)
{
	uint32 peek = uint32(s.bits >> 48);
	for (int length = 1; length <= 16; length++) {
		int32 code = int32(peek >> (16 - length));
		if (code <= codes.maxCode[length]) {
			consume(s, length);
			return symbols[codes.offset[length] + code];
		}
	}
	return -1;
}

}  // namespace

bool JpegRowFinder::Row()
{
	BitState s{fBits, fCount, fPad, fAt};
	const uint8* end = fEnd;
	bool good = true;
	for (int32 m = 0; m < fMcusPerRow && good; m++) {
		for (int b = 0; b < fBlocks; b++) {
			const Block& block = fBlock[b];
			if (s.count < 32)
				refill(s, end);
			int size;
			uint16 entry = block.dc->entry[s.bits >> (64 - kLookBits)];
			if (entry != 0) {
				size = entry >> 5;
				consume(s, entry & 31);
			} else {
				size = decode_slow(s, block.dc->codes, block.dc->symbols);
				if (size < 0) {
					good = false;
					break;
				}
			}
			if (size != 0) {
				int32 value = int32(s.bits >> (64 - size));
				consume(s, size);
				if (value < (1 << (size - 1)))
					value += int32(~0u << size) + 1;
				int dc = fDc[block.component] + value;
				if (dc > kMaxDc || dc < -kMaxDc) {
					good = false;
					break;
				}
				fDc[block.component] = dc;
			}
			const uint16* ac = block.ac->entry;
			const uint16* several = block.ac->several;
			for (int k = 1; k < 64;) {
				if (s.count < 32)
					refill(s, end);
				// Several symbols at once while the block's 63 coefficients are not reached
				// within them (the block would end there, before the last of them).
				uint16 group = several[s.bits >> (64 - kLookBits)];
				int passed = (group >> 4) & 0x7ff;
				if (group != 0 && k + passed < 64) {
					consume(s, group & 15);
					if (group & 0x8000)
						break;
					k += passed;
					continue;
				}
				entry = ac[s.bits >> (64 - kLookBits)];
				if (entry != 0) {
					consume(s, entry & 31);
					if (entry & kEndOfBlock)
						break;
					k += (entry >> 5) & 31;
					continue;
				}
				int32 symbol = decode_slow(s, block.ac->codes, block.ac->symbols);
				if (symbol < 0) {
					good = false;
					break;
				}
				int run = symbol >> 4, bits = symbol & 15;
				if (bits == 0) {
					if (run != 15)
						break;
					k += 16;
					continue;
				}
				consume(s, bits);
				k += run + 1;
			}
			if (!good)
				break;
		}
		if (s.count < s.pad)
			good = false;
	}
	fBits = s.bits;
	fCount = s.count;
	fPad = s.pad;
	fAt = s.at;
	return good;
}

bool JpegRowFinder::Next(int32 row, int32 reach, JpegRowStart* out)
{
	if (!fReady || fBroken)
		return false;
	for (; fRow < row + reach; fRow++) {
		// At a row start the buffer holds whole bytes, the last possibly an FF whose stuffed 0
		// it already passed.
		if (fRow >= row && fCount % 8 == 0) {
			const uint8* at = fAt;
			for (int bytes = (fCount - fPad) / 8; bytes > 0; bytes--) {
				at--;
				if (*at == 0 && at > fData && at[-1] == 0xff)
					at--;
			}
			out->row = fRow;
			out->offset = size_t(at - fData);
			memcpy(out->dc, fDc, sizeof(fDc));
			return true;
		}
		if (!Row()) {
			fBroken = true;
			return false;
		}
	}
	return false;
}

// ---- restart markers ----

bool FindJpegRestarts(const uint8* data, size_t length, const JpegScanLayout& layout,
	std::vector<size_t>* after)
{
	after->clear();
	if (layout.restartInterval <= 0 || layout.dataAt > length)
		return false;
	int64 intervals = (layout.TotalMcus() + layout.restartInterval - 1) / layout.restartInterval;
	const uint8* at = data + layout.dataAt;
	const uint8* end = data + length;
	int64 wanted = intervals - 1;
	while (int64(after->size()) < wanted) {
		at = static_cast<const uint8*>(memchr(at, 0xff, size_t(end - at)));
		if (at == nullptr)
			return false;
		const uint8* marker = at + 1;
		while (marker < end && *marker == 0xff)
			marker++;
		if (marker >= end)
			return false;
		if (*marker == 0) {
			at = marker + 1;
			continue;
		}
		if (*marker != kRST0 + (after->size() & 7))
			return false;
		after->push_back(size_t(marker + 1 - data));
		at = marker + 1;
	}
	return true;
}

// ---- the lead-in ----

bool MakeJpegLeadIn(const JpegScanLayout& layout, const int dc[kJpegMaxScanComponents],
	std::vector<uint8>* out)
{
	out->clear();
	int count = layout.scanComponents;
	Codes dcCodes[kJpegMaxScanComponents], acCodes[kJpegMaxScanComponents];
	int blocksOf[kJpegMaxScanComponents];
	int32 mcus = layout.McusPerRow() * layout.McuRowsPerRow();
	for (int i = 0; i < count; i++) {
		const JpegScanLayout::Component& c = layout.component[i];
		if (!make_codes(layout.dcTable[c.dc], true, &dcCodes[i])
			|| !make_codes(layout.acTable[c.ac], false, &acCodes[i]) || acCodes[i].length[0] == 0)
			return false;
		blocksOf[i] = count == 1 ? 1 : c.h * c.v;
	}
	std::vector<int> diffs[kJpegMaxScanComponents];
	for (int i = 0; i < count; i++) {
		if (!plan_dc(dcCodes[i], dc[i], int(mcus) * blocksOf[i], &diffs[i]))
			return false;
	}
	// Every block is a DC difference and an end of block; the bits left to a byte boundary are
	// made up by a few coefficients of one symbol put in the first block.
	int64 bits = 0;
	for (int i = 0; i < count; i++) {
		for (int diff : diffs[i]) {
			int size = dc_category(diff);
			bits += dcCodes[i].length[size] + size + acCodes[i].length[0];
		}
	}
	int missing = int((8 - bits % 8) % 8);
	int padSymbol = -1, padCopies = 0;
	for (int symbol = 1; symbol < 256 && missing != 0 && padSymbol < 0; symbol++) {
		int run = symbol >> 4, size = symbol & 15;
		if (size == 0 || acCodes[0].length[symbol] == 0)
			continue;
		int cost = acCodes[0].length[symbol] + size;
		for (int copies = 1; copies <= 7 && copies * (run + 1) <= 62; copies++) {
			if ((copies * cost) % 8 == missing) {
				padSymbol = symbol;
				padCopies = copies;
				break;
			}
		}
	}
	if (missing != 0 && padSymbol < 0)
		return false;
	BitWriter writer(out);
	size_t next[kJpegMaxScanComponents] = {};
	bool first = true;
	for (int32 m = 0; m < mcus; m++) {
		for (int i = 0; i < count; i++) {
			for (int b = 0; b < blocksOf[i]; b++) {
				int diff = diffs[i][next[i]++];
				int size = dc_category(diff);
				writer.Put(dcCodes[i].code[size], dcCodes[i].length[size]);
				writer.Put(dc_bits(diff, size), size);
				if (first) {
					for (int c = 0; c < padCopies; c++) {
						writer.Put(acCodes[0].code[padSymbol], acCodes[0].length[padSymbol]);
						writer.Put(1, padSymbol & 15);
					}
					first = false;
				}
				writer.Put(acCodes[i].code[0], acCodes[i].length[0]);
			}
		}
	}
	return writer.Aligned();
}

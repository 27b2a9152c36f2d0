#include "translation/JpegBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <jpeglib.h>

#include "support/BandPool.h"
#include "translation/JpegScan.h"

namespace {

// What passing over the rows above a band costs, as a share of decoding them: the entropy-coded
// data, about half of the work for a photo's worth of detail (measured on a 24-megapixel one).
constexpr double kPassShare = 0.55;
// The same for the one pass that finds where rows start (JpegRowFinder), which builds nothing.
constexpr double kFindShare = 0.3;

struct Failure {
	jpeg_error_mgr manager;
	jmp_buf escape;
};

void Escape(j_common_ptr info)
{
	longjmp(reinterpret_cast<Failure*>(info->err)->escape, 1);
}

// Warnings (damaged data the library worked around) are counted, never printed.
void Note(j_common_ptr info, int level)
{
	if (level < 0)
		info->err->num_warnings++;
}

void Silent(j_common_ptr) {}

// What a band's decoder reads: the file's headers with the height of the rows it decodes, an
// optional lead-in (JpegScan.h), then the file's data from the start of a row of blocks. Restart
// markers keep their numbers from the file, `restartShift` ahead of what a decoder starting there
// expects; any other marker out of turn is damage.
struct BandStream {
	std::vector<uint8> header;
	std::vector<uint8> leadIn;
	const uint8* data = nullptr;
	size_t length = 0;
	int restartShift = 0;
};

struct BandSource {
	jpeg_source_mgr manager;
	const uint8* part[3];
	size_t size[3];
	int next = 0;
	int restartShift = 0;
	bool outOfTurn = false;
};

const JOCTET kEndOfImage[2] = {0xff, JPEG_EOI};

void SourceStart(j_decompress_ptr) {}
void SourceEnd(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr info)
{
	auto* source = reinterpret_cast<BandSource*>(info->src);
	while (source->next < 3 && source->size[source->next] == 0)
		source->next++;
	if (source->next < 3) {
		source->manager.next_input_byte = source->part[source->next];
		source->manager.bytes_in_buffer = source->size[source->next];
		source->next++;
		return TRUE;
	}
	// As the library's own memory source does at the end of its data: a warning and an end.
	info->err->num_warnings++;
	source->manager.next_input_byte = kEndOfImage;
	source->manager.bytes_in_buffer = 2;
	return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count)
{
	auto* source = reinterpret_cast<BandSource*>(info->src);
	while (count > long(source->manager.bytes_in_buffer)) {
		count -= long(source->manager.bytes_in_buffer);
		SourceFill(info);
	}
	if (count > 0) {
		source->manager.next_input_byte += count;
		source->manager.bytes_in_buffer -= size_t(count);
	}
}

boolean SourceResync(j_decompress_ptr info, int desired)
{
	auto* source = reinterpret_cast<BandSource*>(info->src);
	if (info->unread_marker == JPEG_RST0 + ((desired + source->restartShift) & 7)) {
		info->unread_marker = 0;
		return TRUE;
	}
	source->outOfTurn = true;
	return jpeg_resync_to_restart(info, desired);
}

// One decoder, kept apart from the others.
class BandDecoder {
public:
	BandDecoder()
	{
		fInfo.err = jpeg_std_error(&fFailure.manager);
		fFailure.manager.error_exit = Escape;
		fFailure.manager.emit_message = Note;
		fFailure.manager.output_message = Silent;
		jpeg_create_decompress(&fInfo);
	}
	~BandDecoder() { jpeg_destroy_decompress(&fInfo); }

	// Reads the header and sets the output: false for files this way does not take.
	bool Open(const uint8* data, size_t length)
	{
		if (setjmp(fFailure.escape))
			return false;
		jpeg_mem_src(&fInfo, data, (unsigned long)length);
		return ReadHeader();
	}

	// The same for a band's own stream, which must outlive the decoder's use of it.
	bool Open(const BandStream& stream)
	{
		if (setjmp(fFailure.escape))
			return false;
		fSource.manager.init_source = SourceStart;
		fSource.manager.fill_input_buffer = SourceFill;
		fSource.manager.skip_input_data = SourceSkip;
		fSource.manager.resync_to_restart = SourceResync;
		fSource.manager.term_source = SourceEnd;
		fSource.manager.next_input_byte = nullptr;
		fSource.manager.bytes_in_buffer = 0;
		fSource.part[0] = stream.header.data();
		fSource.size[0] = stream.header.size();
		fSource.part[1] = stream.leadIn.data();
		fSource.size[1] = stream.leadIn.size();
		fSource.part[2] = stream.data;
		fSource.size[2] = stream.length;
		fSource.restartShift = stream.restartShift;
		fInfo.src = &fSource.manager;
		return ReadHeader();
	}

	// Rows of blocks: the unit in which bands are cut.
	int BlockRowHeight() const { return fInfo.max_v_samp_factor * DCTSIZE; }

	// Decodes rows [first, end) into their places; false on any damage or warning.
	bool Decode(uint8* pixels, size_t stride, JDIMENSION first, JDIMENSION end)
	{
		if (setjmp(fFailure.escape))
			return false;
		if (!jpeg_start_decompress(&fInfo))
			return false;
		if (first > 0 && jpeg_skip_scanlines(&fInfo, first) != first)
			return false;
		while (fInfo.output_scanline < end) {
			JSAMPROW row = pixels + size_t(fInfo.output_scanline) * stride;
			if (jpeg_read_scanlines(&fInfo, &row, 1) != 1)
				return false;
		}
		return Finish();
	}

	// For a band's own stream: its first `discard` rows (the lead-in and the row above the
	// band) are read and dropped, the next ones are the picture's rows from `top` on. They are
	// written up to `known` (a row the band's end is not before), then up to what `end` gives
	// (which may wait until the band after this one is placed; negative to give up).
	template <typename End>
	bool DecodeBand(uint8* pixels, size_t stride, JDIMENSION discard, JDIMENSION top,
		JDIMENSION known, const End& end)
	{
		if (setjmp(fFailure.escape))
			return false;
		if (!jpeg_start_decompress(&fInfo))
			return false;
		std::vector<uint8> scratch(size_t(fInfo.output_width) * 4);
		while (fInfo.output_scanline < discard) {
			JSAMPROW row = scratch.data();
			if (jpeg_read_scanlines(&fInfo, &row, 1) != 1)
				return false;
		}
		if (!ReadRows(pixels, stride, discard, top, known))
			return false;
		int32 last = end();
		if (last < 0 || !ReadRows(pixels, stride, discard, top, JDIMENSION(last)))
			return false;
		return Finish();
	}

private:
	bool ReadHeader()
	{
		if (jpeg_read_header(&fInfo, TRUE) != JPEG_HEADER_OK)
			return false;
		if (fInfo.progressive_mode || fInfo.data_precision != 8
			|| (fInfo.jpeg_color_space != JCS_YCbCr && fInfo.jpeg_color_space != JCS_GRAYSCALE))
			return false;
		// What a single decoder of the kit uses: accurate integer transform, smooth upsampling.
		fInfo.out_color_space = JCS_EXT_BGRA;
		fInfo.dct_method = JDCT_ISLOW;
		fInfo.do_fancy_upsampling = TRUE;
		return true;
	}

	// Picture rows up to `end`, the decoder's rows counted from `discard` = picture row `top`.
	bool ReadRows(uint8* pixels, size_t stride, JDIMENSION discard, JDIMENSION top, JDIMENSION end)
	{
		while (fInfo.output_scanline < fInfo.output_height
			&& top + (fInfo.output_scanline - discard) < end) {
			JSAMPROW row = pixels + size_t(top + fInfo.output_scanline - discard) * stride;
			if (jpeg_read_scanlines(&fInfo, &row, 1) != 1)
				return false;
		}
		return true;
	}

	bool Finish()
	{
		bool clean = fInfo.err->num_warnings == 0 && !fSource.outOfTurn;
		jpeg_abort_decompress(&fInfo);
		return clean;
	}

	jpeg_decompress_struct fInfo;
	Failure fFailure;
	BandSource fSource;
};

// The rows of blocks where bands start, by the pass share: band i starts at the share
// T (1 - (1 - p)^i) / p of the picture, where T = p / (1 - (1 - p)^n) is the time each band takes
// as a share of one decoder's, when reaching a band's start costs p of decoding the rows above
// it (all bands then end together).
std::vector<int32> BandStarts(unsigned bands, int32 rows, double pass)
{
	std::vector<int32> starts(bands + 1);
	double rest = 1.0 - pass;
	double each = pass / (1.0 - std::pow(rest, double(bands)));
	for (unsigned i = 0; i < bands; i++)
		starts[i] = int32(each * (1.0 - std::pow(rest, double(i))) / pass * rows + 0.5);
	starts[bands] = rows;
	return starts;
}

// The headers with the height of a band's stream written in.
bool BandHeader(const uint8* data, const JpegScanLayout& layout, int32 height,
	std::vector<uint8>* out)
{
	if (height <= 0 || height > 0xffff)
		return false;
	out->assign(data, data + layout.dataAt);
	(*out)[layout.frameHeightAt] = uint8(height >> 8);
	(*out)[layout.frameHeightAt + 1] = uint8(height);
	return true;
}

// A band of the picture: its rows of blocks [start, end), and the stream its decoder reads,
// which begins `from` rows of blocks earlier (the row above, whose last rows the decoder needs
// for the band's first ones), after `leadRows` of lead-in.
struct Band {
	int32 start = 0, end = 0, from = 0, leadRows = 0;
	int32 lower = 0;  // a row the end is not before, known when the band starts
	BandStream stream;
	BandDecoder decoder;
	bool opened = false;
};

struct Picture {
	const uint8* data;
	size_t length;
	const JpegScanLayout& layout;
	uint8* pixels;
	size_t stride;
};

// Opens a band's decoder on the picture's data from `offset` on.
bool OpenBand(const Picture& picture, size_t offset, int restartShift, Band* band)
{
	int rowHeight = picture.layout.RowHeight();
	int32 height = (band->leadRows - band->from) * rowHeight + picture.layout.height;
	if (!BandHeader(picture.data, picture.layout, height, &band->stream.header))
		return false;
	band->stream.data = picture.data + offset;
	band->stream.length = picture.length - offset;
	band->stream.restartShift = restartShift;
	band->opened = band->decoder.Open(band->stream);
	return band->opened;
}

bool DecodeBand(const Picture& picture, Band* band, const std::function<int32()>& end)
{
	int rowHeight = picture.layout.RowHeight();
	auto pixelRow = [&](int32 row) {
		return JDIMENSION(std::min<int64>(picture.layout.height, int64(row) * rowHeight));
	};
	JDIMENSION discard = JDIMENSION((band->leadRows + band->start - band->from) * rowHeight);
	return band->decoder.DecodeBand(picture.pixels, picture.stride, discard, pixelRow(band->start),
		pixelRow(band->lower), [&] {
			int32 row = end();
			return row < 0 ? -1 : int32(pixelRow(row));
		});
}

// Bands that start at restart markers: placed before any decoding, each at a row whose first
// MCU opens an interval. False (nothing written) when the markers are not as a whole scan
// needs or too few rows start an interval.
enum class Route { kTaken, kFailed, kNotMine };

Route DecodeFromRestarts(const Picture& picture, unsigned bands)
{
	const JpegScanLayout& layout = picture.layout;
	int32 rows = layout.Rows();
	int64 mcusPerRow = int64(layout.McusPerRow()) * layout.McuRowsPerRow();
	int64 interval = layout.restartInterval;
	int around = layout.NeedsRowsAround() ? 1 : 0;
	// The rows (the row above a band, for its decoder) whose first MCU opens an interval; each
	// band starts at the one nearest its ideal start, and there are fewer bands when fewer such
	// rows are there.
	std::vector<int32> open;
	for (int32 row = 1; row + around < rows; row++) {
		if ((row * mcusPerRow) % interval == 0)
			open.push_back(row);
	}
	std::vector<int32> ideal = BandStarts(bands, rows, 0.0001);
	std::vector<int32> from = {0};
	size_t next = 0;
	for (unsigned i = 1; i < bands && next < open.size(); i++) {
		size_t best = next;
		while (best + 1 < open.size()
			&& std::abs(open[best + 1] + around - ideal[i]) <= std::abs(open[best] + around - ideal[i]))
			best++;
		from.push_back(open[best]);
		next = best + 1;
	}
	if (from.size() < 2)
		return Route::kNotMine;
	std::vector<Band> band(from.size());
	for (size_t i = 0; i < band.size(); i++) {
		band[i].from = from[i];
		band[i].start = i == 0 ? 0 : from[i] + around;
	}
	for (size_t i = 0; i < band.size(); i++)
		band[i].end = band[i].lower = i + 1 < band.size() ? band[i + 1].start : rows;
	std::vector<size_t> after;
	if (!FindJpegRestarts(picture.data, picture.length, layout, &after))
		return Route::kNotMine;
	for (size_t i = 0; i < band.size(); i++) {
		int64 first = band[i].from * mcusPerRow / interval;  // intervals before the stream
		size_t offset = first == 0 ? layout.dataAt : after[size_t(first - 1)];
		if (!OpenBand(picture, offset, int(first & 7), &band[i]))
			return Route::kNotMine;
	}
	std::atomic<bool> clean{true};
	band_pool::Run(int32(band.size()), 1, [&](int32 begin, int32 end) {
		for (int32 i = begin; i < end; i++) {
			if (!DecodeBand(picture, &band[size_t(i)], [&] { return band[size_t(i)].end; }))
				clean = false;
		}
	});
	return clean ? Route::kTaken : Route::kFailed;
}

// Bands placed by one pass over the data (JpegRowFinder), run as it goes: the first band starts
// at once, each later one when the pass has found its start, and the pass then decodes the
// last band itself. Each band's stream starts at a row that begins on a byte boundary, after a
// lead-in that leaves the DC predictions as the file has them there.
Route DecodeFromRowStarts(const Picture& picture, unsigned bands)
{
	const JpegScanLayout& layout = picture.layout;
	JpegRowFinder finder(picture.data, picture.length, layout);
	if (!finder.InitCheck())
		return Route::kNotMine;
	int32 rows = layout.Rows();
	int around = layout.NeedsRowsAround() ? 1 : 0;
	std::vector<int32> ideal = BandStarts(bands, rows, kFindShare);
	std::vector<Band> band(bands);
	band[0].end = band[0].lower = ideal[1];
	if (!OpenBand(picture, layout.dataAt, 0, &band[0]))
		return Route::kNotMine;
	// What the pass has placed: band i's start, its end (the next one's start), or failure.
	// When no row after a band's ideal start begins on a byte boundary (or the tables cannot
	// make its lead-in), the band before it goes on to the end and there are fewer bands.
	std::mutex lock;
	std::condition_variable placed;
	unsigned known = 1;    // bands [0, known) have their start and stream
	unsigned count = bands;  // bands there are
	bool failed = false;
	auto waitFor = [&](unsigned i) {
		std::unique_lock<std::mutex> hold(lock);
		placed.wait(hold, [&] { return failed || known > i; });
		return !failed;
	};
	auto findAll = [&] {
		int32 previous = 0;
		for (unsigned i = 1; i < bands; i++) {
			int32 from = std::max(ideal[i] - around, previous + 1 - around);
			JpegRowStart start;
			bool found = finder.Next(from, rows - around - from, &start);
			bool opened = false;
			if (found) {
				Band& b = band[i];
				b.from = start.row;
				b.start = start.row + around;
				b.end = b.lower = std::max(b.start + 1, i + 1 < bands ? ideal[i + 1] : rows);
				bool flat = std::all_of(start.dc, start.dc + kJpegMaxScanComponents,
					[](int dc) { return dc == 0; });
				b.leadRows = flat ? 0 : 1;
				found = flat || MakeJpegLeadIn(layout, start.dc, &b.stream.leadIn);
				opened = found && OpenBand(picture, start.offset, 0, &b);
				previous = b.start;
			}
			std::lock_guard<std::mutex> hold(lock);
			if (finder.Broken() || (found && !opened)) {
				failed = true;
				placed.notify_all();
				return;
			}
			if (!found) {
				count = i;
				band[i - 1].end = rows;
				known = bands;
				placed.notify_all();
				return;
			}
			band[i - 1].end = band[i].start;
			known = i + 1;
			placed.notify_all();
		}
	};
	// Item 0 is the pass and then the last band; item i the band i - 1.
	std::atomic<bool> clean{true};
	band_pool::Run(int32(bands), 1, [&](int32 begin, int32 end) {
		for (int32 item = begin; item < end; item++) {
			unsigned i = item == 0 ? bands - 1 : unsigned(item - 1);
			if (item == 0)
				findAll();
			if (!waitFor(i)) {
				clean = false;
				continue;
			}
			{
				std::lock_guard<std::mutex> hold(lock);
				if (i >= count)
					continue;
			}
			Band& b = band[i];
			bool decoded = DecodeBand(picture, &b, [&]() -> int32 {
				if (i + 1 < bands && !waitFor(i + 1))
					return -1;
				std::lock_guard<std::mutex> hold(lock);
				return b.end;
			});
			if (!decoded)
				clean = false;
		}
	});
	return clean ? Route::kTaken : Route::kFailed;
}

// Every band's decoder passes over the rows above its band (what files the other routes do not
// take still get).
bool DecodeRereading(const uint8* data, size_t length, uint8* pixels, size_t stride, int32 height,
	unsigned bands, BandDecoder& first)
{
	int blockRows = (height + first.BlockRowHeight() - 1) / first.BlockRowHeight();
	std::vector<int32> rows = BandStarts(bands, blockRows, kPassShare);
	std::vector<JDIMENSION> starts(bands + 1);
	for (unsigned i = 0; i <= bands; i++)
		starts[i] = JDIMENSION(std::min(height, rows[i] * first.BlockRowHeight()));
	starts[bands] = JDIMENSION(height);
	// Every decoder reads its header before any band starts: a file that one of them refuses
	// goes to the single decoder untouched.
	std::vector<std::unique_ptr<BandDecoder>> decoders;
	for (unsigned band = 1; band < bands; band++) {
		decoders.push_back(std::make_unique<BandDecoder>());
		if (!decoders.back()->Open(data, length))
			return false;
	}
	std::atomic<bool> clean{true};
	band_pool::Run(int32(bands), 1, [&](int32 begin, int32 end) {
		for (int32 band = begin; band < end; band++) {
			BandDecoder* decoder = band == 0 ? &first : decoders[band - 1].get();
			if (starts[band] < starts[band + 1]
				&& !decoder->Decode(pixels, stride, starts[band], starts[band + 1]))
				clean = false;
		}
	});
	return clean;
}

}  // namespace

bool DecodeJpegInBands(const uint8* data, size_t length, uint8* pixels, size_t stride, int32 width,
	int32 height, const JpegBandLimits& limits)
{
	if (int64(width) * int64(height) < limits.minPixels)
		return false;
	unsigned cores = unsigned(band_pool::Threads());
	BandDecoder first;
	if (!first.Open(data, length))
		return false;
	int blockRows = (height + first.BlockRowHeight() - 1) / first.BlockRowHeight();
	unsigned most = std::min(cores, unsigned(blockRows / std::max(1, limits.minBlockRowsPerBand)));
	JpegScanLayout layout;
	bool read = ReadJpegScanLayout(data, length, &layout) && layout.sequentialHuffman
		&& layout.fullScan && layout.width == width && layout.height == height;
	bool restarts = read && layout.restartInterval > 0;
	Picture picture{data, length, layout, pixels, stride};
	Route route = Route::kNotMine;
	if (restarts && (limits.route == JpegBandRoute::kAny || limits.route == JpegBandRoute::kRestarts)) {
		unsigned bands = std::min(limits.maxBandsFromRestarts, most);
		if (bands >= 2)
			route = DecodeFromRestarts(picture, bands);
	} else if (read && !restarts
		&& (limits.route == JpegBandRoute::kAny || limits.route == JpegBandRoute::kRowStarts)) {
		unsigned bands = std::min(limits.maxBandsFromRowStarts, most);
		if (bands >= 2)
			route = DecodeFromRowStarts(picture, bands);
	}
	// A band that met damage: the single decoder shows what it makes of the file.
	if (route != Route::kNotMine)
		return route == Route::kTaken;
	if (limits.route != JpegBandRoute::kAny && limits.route != JpegBandRoute::kRereading)
		return false;
	unsigned bands = std::min(limits.maxBands, most);
	if (bands < 2)
		return false;
	return DecodeRereading(data, length, pixels, stride, height, bands, first);
}

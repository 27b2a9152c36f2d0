#include "translation/BmpInfo.h"

#include <algorithm>
#include <bit>

#include "translation/PixelOps.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kOffsetField = 10;
// Info header sizes: OS/2 1.x, OS/2 2.x (short and full), Windows 3 and versions 2 to 5.
constexpr uint32 kCoreHeader = 12;
constexpr uint32 kOs2ShortHeader = 16;
constexpr uint32 kInfoHeader = 40;
constexpr uint32 kV2Header = 52;
constexpr uint32 kV3Header = 56;
constexpr uint32 kOs2Header = 64;
constexpr uint32 kV4Header = 108;
constexpr uint32 kV5Header = 124;
// Where the fields of the longer headers lie, counted from the start of the file.
constexpr size_t kCompressionField = 30;
constexpr size_t kImageSizeField = 34;
constexpr size_t kColorsUsedField = 46;
constexpr size_t kMasksField = 54;
constexpr size_t kColorSpaceField = 70;
constexpr size_t kProfileOffsetField = 126;
constexpr size_t kProfileSizeField = 130;
// The colour space tag of a version 5 header whose ICC profile follows in the file ("MBED").
constexpr uint32 kProfileEmbedded = 0x4d424544;

// Compression codes. Windows and OS/2 2.x agree up to 2 and differ from 3 on.
enum : uint32 {
	kRgb = 0,
	kRle8 = 1,
	kRle4 = 2,
	kBitfields = 3,       // OS/2: one-dimensional Huffman, which nothing still writes
	kJpeg = 4,            // OS/2: RLE24
	kPng = 5,
	kAlphaBitfields = 6,
};

bool is_os2(uint32 headerSize)
{
	return headerSize == kOs2ShortHeader || headerSize == kOs2Header;
}

bool known_header(uint32 size)
{
	switch (size) {
		case kCoreHeader: case kOs2ShortHeader: case kInfoHeader: case kV2Header: case kV3Header:
		case kOs2Header: case kV4Header: case kV5Header:
			return true;
		default:
			return false;
	}
}

bool make_channel(uint32 mask, int bitsPerPixel, BmpChannel* channel)
{
	*channel = BmpChannel{};
	if (mask == 0)
		return true;
	if (bitsPerPixel == 16 && mask > 0xffffu)
		return false;
	int shift = std::countr_zero(mask);
	uint32 run = mask >> shift;
	if ((run & (run + 1)) != 0)
		return false;  // the bits of a channel are contiguous
	int bits = std::popcount(run);
	channel->mask = mask;
	channel->shift = bits > 8 ? shift + bits - 8 : shift;
	channel->bits = std::min(bits, 8);
	return true;
}

TranslatorResult read_coding(uint32 headerSize, uint32 compression, int bpp, BmpCoding* coding)
{
	*coding = BmpCoding::kRgb;
	switch (compression) {
		case kRgb:
			return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32
				? TranslatorResult::kOk
				: (bpp == 64 ? TranslatorResult::kCannotRead : TranslatorResult::kBroken);
		case kRle8:
			*coding = BmpCoding::kRle8;
			return bpp == 8 ? TranslatorResult::kOk : TranslatorResult::kBroken;
		case kRle4:
			*coding = BmpCoding::kRle4;
			return bpp == 4 ? TranslatorResult::kOk : TranslatorResult::kBroken;
		case kBitfields:
			if (is_os2(headerSize))
				return TranslatorResult::kCannotRead;
			return bpp == 16 || bpp == 32 ? TranslatorResult::kOk : TranslatorResult::kBroken;
		case kAlphaBitfields:
			return !is_os2(headerSize) && (bpp == 16 || bpp == 32) ? TranslatorResult::kOk
																   : TranslatorResult::kBroken;
		case kJpeg:
			// OS/2 2.x means 24-bit runs by it; ReadBmpInfo also takes a 24-bit Windows picture
			// whose data is no JPEG for runs.
			*coding = is_os2(headerSize) ? BmpCoding::kRle24 : BmpCoding::kJpeg;
			return *coding == BmpCoding::kRle24 && bpp != 24 ? TranslatorResult::kBroken
															 : TranslatorResult::kOk;
		case kPng:
			*coding = BmpCoding::kPng;
			return is_os2(headerSize) ? TranslatorResult::kBroken : TranslatorResult::kOk;
		default:
			return TranslatorResult::kCannotRead;
	}
}

// The channel masks of packed pixels: given in the header, after a 40-byte header, or the
// defaults of uncompressed 16 (5-5-5) and 32 (8-8-8) bit pixels. Uncompressed 32-bit pixels may
// carry alpha in their top byte; the decoder uses it only when it is not zero throughout.
bool read_masks(const uint8* data, uint32 headerSize, uint32 compression, int bpp, BmpInfo* info)
{
	uint32 masks[4] = {};
	if (compression == kBitfields || compression == kAlphaBitfields) {
		// An alpha mask follows the colour masks after a 40-byte header only when the coding
		// says so; headers from version 3 on hold one.
		bool withAlpha = headerSize == kInfoHeader ? compression == kAlphaBitfields : headerSize >= kV3Header;
		int count = withAlpha ? 4 : 3;
		for (int i = 0; i < count; i++)
			masks[i] = ReadLE32(data + kMasksField + 4 * i);
	} else if (bpp == 16) {
		masks[0] = 0x7c00;
		masks[1] = 0x03e0;
		masks[2] = 0x001f;
	} else {
		masks[0] = 0x00ff0000;
		masks[1] = 0x0000ff00;
		masks[2] = 0x000000ff;
		masks[3] = 0xff000000;
	}
	if ((masks[0] | masks[1] | masks[2]) == 0)
		return false;
	for (int i = 0; i < 4; i++) {
		for (int j = i + 1; j < 4; j++) {
			if (masks[i] & masks[j])
				return false;
		}
	}
	return make_channel(masks[0], bpp, &info->red) && make_channel(masks[1], bpp, &info->green)
		&& make_channel(masks[2], bpp, &info->blue) && make_channel(masks[3], bpp, &info->alpha);
}

void read_palette(const uint8* data, size_t length, size_t start, uint32 declared, bool core,
	BmpInfo* info)
{
	std::fill(std::begin(info->palette), std::end(info->palette), 0xff000000u);
	if (info->bitsPerPixel > 8)
		return;
	size_t entry = core ? 3 : 4;
	size_t most = size_t(1) << info->bitsPerPixel;
	size_t count = declared == 0 || declared > most ? most : declared;
	// A short palette ends where the pixels begin; indexes past it show black.
	size_t end = std::min(info->pixelOffset, length);
	count = std::min(count, end > start ? (end - start) / entry : 0);
	for (size_t i = 0; i < count; i++) {
		const uint8* p = data + start + i * entry;
		info->palette[i] = 0xff000000u | uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
	}
}

void read_profile(const uint8* data, size_t length, BmpInfo* info)
{
	if (ReadLE32(data + kColorSpaceField) != kProfileEmbedded)
		return;
	size_t offset = kFileHeader + size_t(ReadLE32(data + kProfileOffsetField));
	size_t size = ReadLE32(data + kProfileSizeField);
	if (size == 0 || offset >= length || size > length - offset)
		return;  // a profile that is not there leaves the colours as they are
	info->profile = data + offset;
	info->profileLength = size;
}

}  // namespace

TranslatorResult ReadBmpInfo(const uint8* data, size_t length, BmpInfo* info)
{
	if (length < kFileHeader + 4)
		return TranslatorResult::kBroken;
	uint32 headerSize = ReadLE32(data + kFileHeader);
	if (!known_header(headerSize) || length < kFileHeader + headerSize)
		return TranslatorResult::kBroken;
	*info = BmpInfo{};
	bool core = headerSize == kCoreHeader;
	int64 height;
	if (core) {
		info->width = ReadLE16(data + 18);
		height = ReadLE16(data + 20);
		info->bitsPerPixel = ReadLE16(data + 24);
	} else {
		info->width = int32(ReadLE32(data + 18));
		height = int32(ReadLE32(data + 22));
		info->bitsPerPixel = ReadLE16(data + 28);
	}
	if (info->width <= 0 || height == 0 || height < -int64(0x7fffffff))
		return TranslatorResult::kBroken;
	info->topDown = height < 0;
	info->height = int32(height < 0 ? -height : height);

	uint32 compression = headerSize >= kInfoHeader || headerSize == kOs2Header
		? ReadLE32(data + kCompressionField)
		: kRgb;
	TranslatorResult coding = read_coding(headerSize, compression, info->bitsPerPixel, &info->coding);
	if (coding != TranslatorResult::kOk)
		return coding;

	// Masks written after a 40-byte header come before the palette and the pixels.
	size_t masksAfter = 0;
	if (headerSize == kInfoHeader && (compression == kBitfields || compression == kAlphaBitfields))
		masksAfter = compression == kAlphaBitfields ? 16 : 12;
	size_t headersEnd = kFileHeader + headerSize + masksAfter;
	info->pixelOffset = ReadLE32(data + kOffsetField);
	if (length < headersEnd || info->pixelOffset < headersEnd || info->pixelOffset >= length)
		return TranslatorResult::kBroken;
	info->pixelBytes = length - info->pixelOffset;
	if (info->coding == BmpCoding::kJpeg && info->bitsPerPixel == 24
		&& !(info->pixelBytes >= 2 && data[info->pixelOffset] == 0xff && data[info->pixelOffset + 1] == 0xd8))
		info->coding = BmpCoding::kRle24;
	if (info->coding == BmpCoding::kJpeg || info->coding == BmpCoding::kPng) {
		uint32 imageSize = ReadLE32(data + kImageSizeField);
		if (imageSize != 0 && imageSize < info->pixelBytes)
			info->pixelBytes = imageSize;
		return TranslatorResult::kOk;
	}

	if ((info->bitsPerPixel == 16 || info->bitsPerPixel == 32)
		&& !read_masks(data, headerSize, compression, info->bitsPerPixel, info))
		return TranslatorResult::kBroken;
	uint32 declared = headerSize >= kInfoHeader || headerSize == kOs2Header
		? ReadLE32(data + kColorsUsedField)
		: 0;
	read_palette(data, length, headersEnd, declared, core, info);
	if (headerSize == kV5Header)
		read_profile(data, length, info);
	return TranslatorResult::kOk;
}

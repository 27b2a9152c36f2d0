// Windows and OS/2 bitmaps, read by our own decoder: every info header from OS/2 1.x to
// version 5; 1, 2, 4 and 8-bit palettes, 16 and 32-bit pixels with channel masks, 24-bit
// pixels; RLE8, RLE4 and OS/2 RLE24; top-down and bottom-up rows; embedded ICC profiles; and
// JPEG or PNG files carried inside, which go to those translators.
//
// Pixels a run-length stream leaves unpainted (jumps, rows or the picture ended early) are
// transparent, as are the rows a truncated file lacks: such pictures are B_RGBA32. A 32-bit
// picture has alpha when its alpha channel (the top byte, unless masks say otherwise) is not
// zero throughout; all zero means an encoder that left it unset, and the picture is opaque.
#include <cstring>

#include "graphics/Bitmap.h"
#include "translation/BmpInfo.h"
#include "translation/BmpRle.h"
#include "translation/ColorProfile.h"
#include "translation/Formats.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"

namespace {

// The most pixels a byte of pixel data may stand for. Uncompressed 1-bit rows hold 8; runs
// hold up to 128 painted pixels a byte and jumps a few thousand unpainted ones. A header that
// claims more than this is refused before its bitmap is allocated, so a small file cannot
// make the kit fill a gigabyte.
constexpr uint64 kMaxPixelsPerByte = 1024;

class BmpDecoder : public PictureDecoder {
public:
	explicit BmpDecoder(const BmpInfo& info) : fInfo(info) {}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	bool AlphaInUse() const;
	uint64 PaintedPixels() const;
	uint8* Target(const PixelSink& sink, int32 storedRow) const
	{
		return sink.Row(fInfo.topDown ? storedRow : fInfo.height - 1 - storedRow);
	}
	void MakeTables();
	uint8 Channel(int which, uint32 pixel) const;
	void DecodeRow(const uint8* in, uint8* out) const;
	void DecodeRows(const PixelSink& sink) const;
	void DecodeRuns(const PixelSink& sink) const;

	const BmpInfo fInfo;
	const uint8* fPixels = nullptr;
	size_t fStride = 0;
	int32 fRowsPresent = 0;
	bool fAlphaChannel = false;
	uint8 fScale[4][256];  // red, green, blue, alpha samples scaled to 8 bits
};

TranslatorResult BmpDecoder::Init(const uint8* data, size_t)
{
	fHeader.width = fInfo.width;
	fHeader.height = fInfo.height;
	if (uint64(fInfo.width) * uint64(fInfo.height) > kMaxPixelsPerByte * uint64(fInfo.pixelBytes))
		return TranslatorResult::kBroken;
	fPixels = data + fInfo.pixelOffset;
	if (fInfo.coding != BmpCoding::kRgb) {
		fHeader.hasAlpha = PaintedPixels() < uint64(fInfo.width) * uint64(fInfo.height);
		return TranslatorResult::kOk;
	}
	uint64 rowBits = uint64(fInfo.width) * uint64(fInfo.bitsPerPixel);
	fStride = size_t((rowBits + 31) / 32 * 4);
	// The last row may lack its padding.
	size_t need = size_t((rowBits + 7) / 8);
	if (fInfo.pixelBytes < need)
		return TranslatorResult::kBroken;
	fRowsPresent = int32(std::min<uint64>(uint64(fInfo.height), (fInfo.pixelBytes - need) / fStride + 1));
	fAlphaChannel = AlphaInUse();
	fHeader.hasAlpha = fAlphaChannel || fRowsPresent < fInfo.height;
	return TranslatorResult::kOk;
}

bool BmpDecoder::AlphaInUse() const
{
	uint32 mask = fInfo.alpha.mask;
	if (mask == 0)
		return false;
	size_t bytes = size_t(fInfo.bitsPerPixel / 8);
	for (int32 r = 0; r < fRowsPresent; r++) {
		const uint8* in = fPixels + size_t(r) * fStride;
		for (int32 x = 0; x < fInfo.width; x++, in += bytes) {
			uint32 pixel = bytes == 2 ? ReadLE16(in) : ReadLE32(in);
			if (pixel & mask)
				return true;
		}
	}
	return false;
}

uint64 BmpDecoder::PaintedPixels() const
{
	return WalkBmpRuns(fPixels, fInfo.pixelBytes, fInfo.coding, fInfo.width, fInfo.height,
		[](int32, int32, uint32) {});
}

void BmpDecoder::MakeTables()
{
	const BmpChannel* channels[4] = {&fInfo.red, &fInfo.green, &fInfo.blue, &fInfo.alpha};
	for (int c = 0; c < 4; c++) {
		uint32 most = (1u << channels[c]->bits) - 1;
		for (uint32 v = 0; v < 256; v++)
			fScale[c][v] = most == 0 ? 0 : uint8((std::min(v, most) * 255 + most / 2) / most);
	}
}

uint8 BmpDecoder::Channel(int which, uint32 pixel) const
{
	const BmpChannel* channels[4] = {&fInfo.red, &fInfo.green, &fInfo.blue, &fInfo.alpha};
	const BmpChannel& c = *channels[which];
	return fScale[which][(pixel >> c.shift) & ((1u << c.bits) - 1)];
}

void BmpDecoder::DecodeRow(const uint8* in, uint8* out) const
{
	int32 width = fInfo.width;
	uint32* words = reinterpret_cast<uint32*>(out);
	switch (fInfo.bitsPerPixel) {
		case 1: case 2: case 4: case 8: {
			int bpp = fInfo.bitsPerPixel;
			uint32 mask = (1u << bpp) - 1;
			for (int32 x = 0; x < width; x++) {
				size_t bit = size_t(x) * size_t(bpp);
				uint32 index = (in[bit / 8] >> (8 - bpp - int(bit % 8))) & mask;
				uint32 v = fInfo.palette[index];
				memcpy(words + x, &v, 4);
			}
			break;
		}
		case 24:
			for (int32 x = 0; x < width; x++, in += 3, out += 4) {
				out[0] = in[0];
				out[1] = in[1];
				out[2] = in[2];
				out[3] = 255;
			}
			break;
		default: {
			size_t bytes = size_t(fInfo.bitsPerPixel / 8);
			for (int32 x = 0; x < width; x++, in += bytes, out += 4) {
				uint32 pixel = bytes == 2 ? ReadLE16(in) : ReadLE32(in);
				out[0] = Channel(2, pixel);
				out[1] = Channel(1, pixel);
				out[2] = Channel(0, pixel);
				out[3] = fAlphaChannel ? Channel(3, pixel) : 255;
			}
			break;
		}
	}
}

void BmpDecoder::DecodeRows(const PixelSink& sink) const
{
	for (int32 r = 0; r < fRowsPresent; r++)
		DecodeRow(fPixels + size_t(r) * fStride, Target(sink, r));
	for (int32 r = fRowsPresent; r < fInfo.height; r++)
		memset(Target(sink, r), 0, size_t(fInfo.width) * 4);
}

void BmpDecoder::DecodeRuns(const PixelSink& sink) const
{
	if (fHeader.hasAlpha) {
		for (int32 y = 0; y < fInfo.height; y++)
			memset(sink.Row(y), 0, size_t(fInfo.width) * 4);
	}
	bool direct = fInfo.coding == BmpCoding::kRle24;
	const uint32* palette = fInfo.palette;
	WalkBmpRuns(fPixels, fInfo.pixelBytes, fInfo.coding, fInfo.width, fInfo.height,
		[&](int32 x, int32 row, uint32 value) {
			uint32 v = direct ? 0xff000000u | value : palette[value & 0xff];
			memcpy(Target(sink, row) + size_t(x) * 4, &v, 4);
		});
}

TranslatorResult BmpDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fInfo.width, fInfo.height, 1);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	if (fInfo.coding == BmpCoding::kRgb) {
		MakeTables();
		DecodeRows(sink);
	} else {
		DecodeRuns(sink);
	}
	if (fInfo.profile != nullptr) {
		ConvertToSRGB(fInfo.profile, fInfo.profileLength, sink.Pixels(), fInfo.width, fInfo.height,
			sink.Stride());
	}
	sink.Finish();
	return TranslatorResult::kOk;
}

// A JPEG or PNG file carried as the pixel data goes to its own translator, which reads the
// bytes in place.
std::unique_ptr<PictureDecoder> open_embedded(const uint8* payload, size_t length,
	TranslatorResult* result)
{
	*result = TranslatorResult::kBroken;
	TranslatorOpen inner = LooksLikeJpeg(payload, length) ? OpenJpeg
		: LooksLikePng(payload, length)                  ? OpenPng
														 : nullptr;
	if (inner == nullptr)
		return nullptr;
	std::unique_ptr<PictureDecoder> decoder = inner(payload, length, result);
	if (*result == TranslatorResult::kNotMine)
		*result = TranslatorResult::kBroken;
	return decoder;
}

}  // namespace

bool LooksLikeBmp(const uint8* bytes, size_t length)
{
	if (length < 18 || bytes[0] != 'B' || bytes[1] != 'M')
		return false;
	// The sizes of the info headers the format has had, from OS/2 1.x to version 5.
	switch (ReadLE32(bytes + 14)) {
		case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124:
			return true;
		default:
			return false;
	}
}

std::unique_ptr<PictureDecoder> OpenBmp(const uint8* data, size_t length, TranslatorResult* result)
{
	BmpInfo info;
	*result = ReadBmpInfo(data, length, &info);
	if (*result != TranslatorResult::kOk)
		return nullptr;
	if (info.coding == BmpCoding::kJpeg || info.coding == BmpCoding::kPng)
		return open_embedded(data + info.pixelOffset, info.pixelBytes, result);
	return OpenDecoder<BmpDecoder>(data, length, result, info);
}

#include "PngTranslator.h"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "ColorProfile.h"
#include "ExifOrientation.h"
#include "PixelOps.h"
#include "PixelSink.h"

namespace {

const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Ancillary chunks (text, profiles) larger than this are hostile rather than useful; the cache
// limit bounds what all of them may hold together once decompressed.
constexpr size_t kChunkLimit = size_t(64) << 20;
constexpr size_t kChunkCacheLimit = size_t(128) << 20;

constexpr uint8 kColorGreyAlpha = 4;
constexpr double kSrgbGamma = 1 / 2.2;
constexpr double kSrgbGammaSlack = 0.01;
constexpr uint8 kColorRgbAlpha = 6;

class PngDecoder : public PictureDecoder {
public:
	~PngDecoder() override { spng_ctx_free(fContext); }
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	TranslatorResult DecodeRows(PixelSink& sink);
	bool MakeGammaTable();
	void ApplyGamma(uint8* row) const;

	spng_ctx* fContext = nullptr;
	bool fInterlaced = false;
	bool fHasGamma = false;
	uint8 fGamma[256];
};

TranslatorResult PngDecoder::Init(const uint8* data, size_t length)
{
	fContext = spng_ctx_new(0);
	if (fContext == nullptr)
		return TranslatorResult::kCannotRead;
	spng_set_image_limits(fContext, BBitmap::kMaxSide, BBitmap::kMaxSide);
	spng_set_chunk_limits(fContext, kChunkLimit, kChunkCacheLimit);
	// A damaged ancillary chunk is dropped, as other decoders do; a damaged critical one fails.
	spng_set_crc_action(fContext, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
	if (spng_set_png_buffer(fContext, data, length) != 0)
		return TranslatorResult::kBroken;
	struct spng_ihdr ihdr;
	if (spng_get_ihdr(fContext, &ihdr) != 0)
		return TranslatorResult::kBroken;
	fHeader.width = int32(ihdr.width);
	fHeader.height = int32(ihdr.height);
	fInterlaced = ihdr.interlace_method != 0;
	struct spng_trns trns;
	fHeader.hasAlpha = ihdr.color_type == kColorGreyAlpha || ihdr.color_type == kColorRgbAlpha
		|| spng_get_trns(fContext, &trns) == 0;
	struct spng_exif exif;
	if (spng_get_exif(fContext, &exif) == 0)
		fHeader.orientation = ExifOrientation(reinterpret_cast<const uint8*>(exif.data), exif.length);
	return TranslatorResult::kOk;
}

TranslatorResult PngDecoder::DecodeRows(PixelSink& sink)
{
	size_t rowBytes = size_t(fHeader.width) * 4;
	int status;
	do {
		struct spng_row_info info;
		status = spng_get_row_info(fContext, &info);
		if (status != 0)
			break;
		uint8* row = sink.Row(int32(info.row_num));
		status = spng_decode_row(fContext, row, rowBytes);
		// Rows of an interlaced picture fill up over seven passes; they are converted at the end.
		if ((status == 0 || status == SPNG_EOI) && !fInterlaced) {
			if (fHeader.hasAlpha)
				SwapRedBlue(row, size_t(fHeader.width));
			else
				SwapRedBlueOpaque(row, size_t(fHeader.width));
			if (fHasGamma)
				ApplyGamma(row);
		}
	} while (status == 0);
	if (status != SPNG_EOI)
		return TranslatorResult::kBroken;
	if (fInterlaced) {
		for (int32 y = 0; y < fHeader.height; y++) {
			SwapRedBlue(sink.Row(y), size_t(fHeader.width));
			if (fHasGamma)
				ApplyGamma(sink.Row(y));
		}
	}
	return TranslatorResult::kOk;
}

bool PngDecoder::MakeGammaTable()
{
	// A gamma chunk is honoured unless an sRGB chunk or a profile says more precisely what the
	// samples mean; a gamma of 1/2.2 is sRGB's own, near enough, and left alone.
	uint32 stored = 0;
	uint8 intent;
	struct spng_iccp iccp;
	if (spng_get_gama_int(fContext, &stored) != 0 || stored == 0 || spng_get_srgb(fContext, &intent) == 0
		|| spng_get_iccp(fContext, &iccp) == 0)
		return false;
	double gamma = stored / 100000.0;
	if (std::fabs(gamma - kSrgbGamma) < kSrgbGammaSlack)
		return false;
	for (int v = 0; v < 256; v++) {
		double linear = std::pow(v / 255.0, 1.0 / gamma);
		double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
		fGamma[v] = uint8(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
	}
	return true;
}

void PngDecoder::ApplyGamma(uint8* row) const
{
	for (int32 x = 0; x < fHeader.width; x++, row += 4) {
		row[0] = fGamma[row[0]];
		row[1] = fGamma[row[1]];
		row[2] = fGamma[row[2]];
	}
}

TranslatorResult PngDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, fHeader.orientation);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	fHasGamma = MakeGammaTable();
	if (spng_decode_image(fContext, nullptr, 0, SPNG_FMT_RGBA8,
			SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
		return TranslatorResult::kBroken;
	TranslatorResult result = DecodeRows(sink);
	if (result != TranslatorResult::kOk)
		return result;
	struct spng_iccp iccp;
	uint8 intent;
	if (spng_get_srgb(fContext, &intent) != 0 && spng_get_iccp(fContext, &iccp) == 0) {
		ConvertToSRGB(reinterpret_cast<const uint8*>(iccp.profile), iccp.profile_len, sink.Pixels(),
			fHeader.width, fHeader.height, sink.Stride());
	}
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

bool PngTranslator::Identify(const uint8* bytes, size_t length) const
{
	return length >= sizeof kSignature && memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

std::unique_ptr<PictureDecoder> PngTranslator::Open(const uint8* data, size_t length,
	TranslatorResult* result) const
{
	auto decoder = std::make_unique<PngDecoder>();
	*result = decoder->Init(data, length);
	if (*result != TranslatorResult::kOk)
		return nullptr;
	return decoder;
}

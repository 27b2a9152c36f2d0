// PNG: every colour type and depth, palettes, tRNS, interlacing, ICC and eXIf; of an animated
// PNG, the default image. Common intact files are inflated with ISA-L and unfiltered here as
// the rows come (PngWhole.h); the rest, and anything damaged, go through libspng row by row.
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "translation/ColorProfile.h"
#include "translation/ExifOrientation.h"
#include "translation/Formats.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"
#include "translation/PngRoutes.h"
#include "translation/PngRows.h"
#include "translation/PngWhole.h"

namespace {

const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Ancillary chunks (text, profiles) larger than this are hostile rather than useful; the cache
// limit bounds what all of them may hold together once decompressed.
constexpr size_t kChunkLimit = size_t(64) << 20;
constexpr size_t kChunkCacheLimit = size_t(128) << 20;

constexpr uint8 kColorPalette = 3;
constexpr uint8 kColorGreyAlpha = 4;
constexpr double kSrgbGamma = 1 / 2.2;
constexpr double kSrgbGammaSlack = 0.01;
constexpr uint8 kColorRgbAlpha = 6;

bool is_chunk(const uint8* chunk, const char* type)
{
	return memcmp(chunk + 4, type, 4) == 0;
}

// A copy of a PNG whose header libspng read but whose chunks before the picture data it refused,
// without a tRNS that comes before PLTE: it has nowhere to go (libspng refuses it in a file of
// colour type 2, and ignores it in a palette file), and other decoders show such files without
// it. Empty when the chunks cannot be walked.
std::vector<uint8> without_misplaced_transparency(const uint8* data, size_t length)
{
	constexpr size_t kSignatureLength = 8, kChunkOverhead = 12;
	std::vector<uint8> out(data, data + kSignatureLength);
	bool palette = false, pictureData = false;
	size_t at = kSignatureLength;
	while (at + kChunkOverhead <= length) {
		const uint8* chunk = data + at;
		size_t size = ReadBE32(chunk);
		if (size > length - at - kChunkOverhead)
			return {};
		size_t whole = size + kChunkOverhead;
		palette = palette || is_chunk(chunk, "PLTE");
		pictureData = pictureData || is_chunk(chunk, "IDAT");
		if (!(is_chunk(chunk, "tRNS") && !palette && !pictureData))
			out.insert(out.end(), chunk, chunk + whole);
		at += whole;
		if (is_chunk(chunk, "IEND"))
			break;
	}
	return out;
}

class PngDecoder : public PictureDecoder {
public:
	explicit PngDecoder(PngRoute route) : fRoute(route) {}
	~PngDecoder() override { spng_ctx_free(fContext); }
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	TranslatorResult Start(const uint8* data, size_t length);

	TranslatorResult DecodePixels(PixelSink& sink);
	bool DecodeWhole(PixelSink& sink);
	TranslatorResult DecodeRows(PixelSink& sink);
	bool MakeGammaTable();

	PngRoute fRoute;
	const uint8* fData = nullptr;
	size_t fLength = 0;
	spng_ctx* fContext = nullptr;
	struct spng_ihdr fIhdr = {};
	bool fInterlaced = false;
	bool fHasGamma = false;
	uint8 fGamma[256];
	std::vector<uint8> fCleaned;  // the file without a misplaced tRNS, when libspng refused it
};

TranslatorResult PngDecoder::Init(const uint8* data, size_t length)
{
	TranslatorResult result = Start(data, length);
	if (result != TranslatorResult::kOk)
		return result;
	// The chunks before the picture data are read now: when libspng refuses them, the picture
	// is read from a copy without a misplaced tRNS (from memory: the file is not read again).
	// Anything else that fails stays a failure, found again when the picture is decoded.
	if (spng_decode_chunks(fContext) == 0)
		return TranslatorResult::kOk;
	std::vector<uint8> cleaned = without_misplaced_transparency(data, length);
	if (cleaned.empty() || cleaned.size() == length)
		return TranslatorResult::kOk;
	fCleaned = std::move(cleaned);
	spng_ctx_free(fContext);
	fContext = nullptr;
	return Start(fCleaned.data(), fCleaned.size());
}

TranslatorResult PngDecoder::Start(const uint8* data, size_t length)
{
	fHeader = PictureHeader();
	fData = data;
	fLength = length;
	fContext = spng_ctx_new(0);
	if (fContext == nullptr)
		return TranslatorResult::kCannotRead;
	spng_set_image_limits(fContext, BBitmap::kMaxSide, BBitmap::kMaxSide);
	spng_set_chunk_limits(fContext, kChunkLimit, kChunkCacheLimit);
	// A damaged ancillary chunk is dropped, as other decoders do; a damaged critical one fails.
	spng_set_crc_action(fContext, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
	if (spng_set_png_buffer(fContext, data, length) != 0)
		return TranslatorResult::kBroken;
	if (spng_get_ihdr(fContext, &fIhdr) != 0)
		return TranslatorResult::kBroken;
	const struct spng_ihdr& ihdr = fIhdr;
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
				ApplyPngGamma(fGamma, row, size_t(fHeader.width));
		}
	} while (status == 0);
	if (status != SPNG_EOI)
		return TranslatorResult::kBroken;
	if (fInterlaced) {
		for (int32 y = 0; y < fHeader.height; y++) {
			SwapRedBlue(sink.Row(y), size_t(fHeader.width));
			if (fHasGamma)
				ApplyPngGamma(fGamma, sink.Row(y), size_t(fHeader.width));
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

bool PngDecoder::DecodeWhole(PixelSink& sink)
{
	// The chunks before the picture data must have satisfied libspng: the header alone opens
	// a file whose later chunks it refuses, and those files stay refused.
	if (spng_decode_chunks(fContext) != 0)
		return false;
	PngFormat format;
	format.width = fIhdr.width;
	format.height = fIhdr.height;
	format.depth = fIhdr.bit_depth;
	format.colorType = fIhdr.color_type;
	format.interlaced = fInterlaced;
	format.gamma = fHasGamma ? fGamma : nullptr;
	struct spng_trns trns;
	if (spng_get_trns(fContext, &trns) == 0) {
		format.hasKey = true;
		format.keyGrey = trns.gray;
		format.keyRed = trns.red;
		format.keyGreen = trns.green;
		format.keyBlue = trns.blue;
	}
	// A palette as the streaming decoder expands it: all 256 entries as the PLTE chunk left
	// them, opaque unless tRNS gives an alpha.
	uint8 palette[256 * 4];
	if (fIhdr.color_type == kColorPalette) {
		struct spng_plte plte;
		if (spng_get_plte(fContext, &plte) != 0)
			return false;
		for (uint32 i = 0; i < 256; i++) {
			uint8 alpha = format.hasKey && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
			const struct spng_plte_entry& e = plte.entries[i];
			uint8 bgra[4] = {e.blue, e.green, e.red, alpha};
			memcpy(palette + 4 * i, bgra, 4);
		}
		format.palette = palette;
	}
	return DecodePngWhole(fData, fLength, format, sink);
}

TranslatorResult PngDecoder::DecodePixels(PixelSink& sink)
{
	if (fRoute != PngRoute::kStreamOnly) {
		if (DecodeWhole(sink))
			return TranslatorResult::kOk;
		if (fRoute == PngRoute::kWholeOnly)
			return TranslatorResult::kNotMine;
	}
	if (spng_decode_image(fContext, nullptr, 0, SPNG_FMT_RGBA8,
			SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0)
		return TranslatorResult::kBroken;
	return DecodeRows(sink);
}

TranslatorResult PngDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, fHeader.orientation);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	fHasGamma = MakeGammaTable();
	// The profile is looked up before the picture data are read, like the gamma: chunks after
	// the data (or a file cut off after them) have no say over the colours.
	struct spng_iccp iccp;
	uint8 intent;
	bool convert = spng_get_srgb(fContext, &intent) != 0 && spng_get_iccp(fContext, &iccp) == 0;
	TranslatorResult result = DecodePixels(sink);
	if (result != TranslatorResult::kOk)
		return result;
	if (convert) {
		ConvertToSRGB(reinterpret_cast<const uint8*>(iccp.profile), iccp.profile_len, sink.Pixels(),
			fHeader.width, fHeader.height, sink.Stride());
	}
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

bool LooksLikePng(const uint8* bytes, size_t length)
{
	return length >= sizeof kSignature && memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

std::unique_ptr<PictureDecoder> OpenPngRoute(const uint8* data, size_t length, PngRoute route,
	TranslatorResult* result)
{
	return OpenDecoder<PngDecoder>(data, length, result, route);
}

std::unique_ptr<PictureDecoder> OpenPng(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenPngRoute(data, length, PngRoute::kWholeFirst, result);
}

// HEIF pictures through libheif: HEIC (HEVC) and AVIF (AV1) stills, the primary image, with the
// file's rotation, mirroring and crop applied by the library, alpha and ICC profiles. The colour
// conversion of the decoded planes is ours (HeifColour.h). A primary picture the library would
// hand on as decoded (HeifBoxes.h) goes from the codec's frame straight into the bitmap.
#include <libheif/heif.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "graphics/Bitmap.h"
#include "support/BandPool.h"
#include "translation/ColorProfile.h"
#include "translation/Formats.h"
#include "translation/HeifBoxes.h"
#include "translation/HeifCodecs.h"
#include "translation/HeifColour.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"

namespace {

// The longest side libheif may decode. Its only limit on what it allocates is one on each side,
// and the canvas of an overlay ('iovl') or a grid comes from that box, not from the size the
// file states for the picture, which the kit checks: with both sides under 2^14 no canvas can
// hold more than the kit's 2^28 pixels. Pictures with a longer side are refused. Until libheif
// offers a limit on pixels (its security limits of later versions).
constexpr int kMaxHeifSide = 1 << 14;
static_assert(int64(kMaxHeifSide) * kMaxHeifSide <= BBitmap::kMaxPixels);

// A decode ahead of need keeps to one core for most formats, but one core takes about a second
// for a 12-megapixel HEVC picture (a third of that for AV1), and a picture that is not ready
// when the next step comes is worth nothing. So a decode ahead of a HEIF picture takes a thread
// for every kAheadPixelsPerThread, at most kMostAheadThreads: the codec's threads are made by
// the thread that asked, so they run at its lowered priority and yield to the step shown.
constexpr int64 kAheadPixelsPerThread = int64(3) << 20;
constexpr int32 kMostAheadThreads = 4;

// The codecs' working memory for a large picture (libde265's and dav1d's frame, their tables
// and pools: 25 to 40 MiB for 12 megapixels) is freed at the end of each decode, but the C
// library keeps freed memory in the arena of the thread that freed it, and decodes ahead of
// need run on threads of their own: a helper that had decoded a few pictures held 50 to 70 MiB
// it no longer used, beside the two pictures, at the moment of its next decode. After a decode
// of at least this many pixels that memory goes back to the system (a few milliseconds).
constexpr int64 kGiveBackPixels = int64(1) << 20;

void init_library()
{
	static std::once_flag once;
	std::call_once(once, [] {
		heif_init(nullptr);  // kept for the life of the program
		heif_codecs::Register();
	});
}

// The threads a decode of this many pixels may use on the calling thread.
int32 decode_threads(int64 pixels)
{
	if (!band_pool::ThreadIsQuiet())
		return band_pool::Threads();
	int64 wanted = std::clamp<int64>(pixels / kAheadPixelsPerThread, 1, kMostAheadThreads);
	return int32(std::min<int64>(wanted, std::max(1u, std::thread::hardware_concurrency())));
}

// The rows a decode writes: the bitmap's, made when first asked for, so that a picture's memory
// is not held while the codec decodes into its own frame.
class LateSink {
public:
	LateSink(const PictureDecoder::BitmapMaker& make, int32 width, int32 height)
		:
		fMake(make),
		fWidth(width),
		fHeight(height)
	{
	}

	// nullptr when the bitmap cannot be had.
	PixelSink* Get()
	{
		if (!fSink && !fRefused) {
			if (BBitmap* bitmap = fMake())
				fSink.emplace(bitmap, fWidth, fHeight, 1);
			fRefused = !fSink || fSink->InitCheck() != B_OK;
		}
		return fRefused ? nullptr : &*fSink;
	}

	bool Refused() const { return fRefused; }

private:
	const PictureDecoder::BitmapMaker& fMake;
	int32 fWidth, fHeight;
	std::optional<PixelSink> fSink;
	bool fRefused = false;
};

class HeifDecoder : public PictureDecoder {
public:
	~HeifDecoder() override
	{
		if (fHandle)
			heif_image_handle_release(fHandle);
		if (fContext)
			heif_context_free(fContext);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;
	TranslatorResult DecodeWhenReady(const BitmapMaker& make) override;

private:
	// How a picture is decoded: straight into the rows (HeifCodecs.h, DirectOnThisThread);
	// into planes of R, G, B or grey, which the translator puts into the rows; or into
	// interleaved RGB by libheif, for pictures whose planes the translator does not take.
	enum class Route { kDirect, kPlanes, kInterleaved };
	heif_image* DecodeImage(Route route, int32 threads, LateSink& rows, bool* written) const;
	void CopyPixels(const heif_image* image, PixelSink& sink) const;

	heif_context* fContext = nullptr;
	heif_image_handle* fHandle = nullptr;
	bool fPlain = false;  // the primary picture is one libheif hands on as decoded
};

TranslatorResult HeifDecoder::Init(const uint8* data, size_t length)
{
	init_library();
	fContext = heif_context_alloc();
	if (fContext == nullptr)
		return TranslatorResult::kCannotRead;
	heif_context_set_maximum_image_size_limit(fContext, kMaxHeifSide);
	if (heif_context_read_from_memory_without_copy(fContext, data, length, nullptr).code != heif_error_Ok)
		return TranslatorResult::kBroken;
	if (heif_context_get_primary_image_handle(fContext, &fHandle).code != heif_error_Ok)
		return TranslatorResult::kBroken;
	fHeader.width = heif_image_handle_get_width(fHandle);
	fHeader.height = heif_image_handle_get_height(fHandle);
	fHeader.hasAlpha = heif_image_handle_has_alpha_channel(fHandle) != 0;
	heif_boxes::Plain plain;
	fPlain = !fHeader.hasAlpha && heif_boxes::PrimaryIsPlain(data, length, &plain)
		&& plain.width == fHeader.width && plain.height == fHeader.height;
	return TranslatorResult::kOk;
}

void HeifDecoder::CopyPixels(const heif_image* image, PixelSink& sink) const
{
	int stride = 0;
	const uint8* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
	// The bitmap holds straight alpha; libheif leaves a premultiplied picture premultiplied.
	bool premultiplied = heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;
	band_pool::Run(fHeader.height, 64, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++) {
			const uint8* in = plane + size_t(y) * size_t(stride);
			uint8* out = sink.Row(y);
			if (fHeader.hasAlpha) {
				memcpy(out, in, size_t(fHeader.width) * 4);
				SwapRedBlue(out, size_t(fHeader.width));
				if (premultiplied)
					Unpremultiply(out, size_t(fHeader.width));
				continue;
			}
			for (int32 x = 0; x < fHeader.width; x++, in += 3, out += 4) {
				out[0] = in[2];
				out[1] = in[1];
				out[2] = in[0];
				out[3] = 255;
			}
		}
	});
}

// Decodes the picture into planes: R, G, B converted by our decoders (HeifColour.h) or by
// libheif, or grey, with libheif's crop, rotation, mirroring and alpha plane, which the
// translator then puts into the rows in bands; or into interleaved RGB by libheif. On the
// direct route, *written says whether the decoders wrote the picture into the sink's rows
// (then the picture returned holds nothing to read), else the picture is as on the planes
// route; where the decoders made more than one picture, it is decoded again on that route.
heif_image* HeifDecoder::DecodeImage(Route route, int32 threads, LateSink& rows, bool* written) const
{
	*written = false;
	bool planes = route != Route::kInterleaved;
	heif_decoding_options* options = heif_decoding_options_alloc();
	if (options == nullptr)
		return nullptr;
	options->convert_hdr_to_8bit = planes ? 0 : 1;
	// A plain picture has nothing to turn, mirror or crop; so that nothing is ever done to the
	// planes that stand in for the rows written.
	options->ignore_transformations = route == Route::kDirect ? 1 : 0;
	// The tiles of a grid decode one after the other on this thread, each on the codec's
	// threads: libheif (1.15) can decode them side by side on threads of its own (its default),
	// but then puts tiles in each other's places now and then. Until a libheif that does not.
	heif_context_set_max_decoding_threads(fContext, 0);
	heif_image* image = nullptr;
	heif_error error;
	bool again = false;
	{
		heif_codecs::ThreadsOnThisThread codecThreads(threads);
		if (planes) {
			// The file's own description, where it has one, is what the colour is read by.
			heif_colour::Description file;
			// libheif may hand over a description with an error (a value it does not know).
			heif_color_profile_nclx* nclx = nullptr;
			bool described = heif_image_handle_get_nclx_color_profile(fHandle, &nclx).code == heif_error_Ok
				&& nclx != nullptr;
			if (described) {
				file.matrix = nclx->matrix_coefficients;
				file.fullRange = nclx->full_range_flag != 0;
			}
			if (nclx != nullptr)
				heif_nclx_color_profile_free(nclx);
			std::optional<heif_codecs::ColourOnThisThread> colour;
			if (!fHeader.hasAlpha)
				colour.emplace(described ? &file : nullptr);
			std::optional<heif_codecs::DirectOnThisThread> direct;
			if (route == Route::kDirect && colour)
				direct.emplace(fHeader.width, fHeader.height, [&rows](uint8** pixels, size_t* stride) {
					PixelSink* sink = rows.Get();
					if (sink == nullptr || !sink->Direct())
						return false;
					*pixels = sink->Pixels();
					*stride = sink->Stride();
					return true;
				});
			error = heif_decode_image(fHandle, &image, heif_colorspace_undefined,
				heif_chroma_undefined, options);
			if (direct && direct->Pictures() > 1) {
				// Not the one picture the file's boxes promised: none of this decode is kept.
				if (image != nullptr)
					heif_image_release(image);
				image = nullptr;
				again = true;
			} else if (direct) {
				*written = direct->Written();
			}
		} else
			error = heif_decode_image(fHandle, &image, heif_colorspace_RGB,
				fHeader.hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
				options);
	}
	heif_decoding_options_free(options);
	if (error.code != heif_error_Ok && image != nullptr) {
		heif_image_release(image);
		image = nullptr;
	}
	return again ? DecodeImage(Route::kPlanes, threads, rows, written) : image;
}

TranslatorResult HeifDecoder::Decode(BBitmap* bitmap)
{
	return DecodeWhenReady([bitmap] { return bitmap; });
}

// The bitmap is made once the codec has decoded: on the direct route when the decoders are
// about to write it, else when libheif hands its planes over.
TranslatorResult HeifDecoder::DecodeWhenReady(const BitmapMaker& make)
{
	struct GiveBack {
		bool large;
		~GiveBack()
		{
			if (large)
				malloc_trim(0);
		}
	} giveBack{int64(fHeader.width) * fHeader.height >= kGiveBackPixels};
	LateSink rows(make, fHeader.width, fHeader.height);
	int32 threads = decode_threads(int64(fHeader.width) * fHeader.height);
	bool written = false;
	heif_image* image = DecodeImage(fPlain ? Route::kDirect : Route::kPlanes, threads, rows, &written);
	if (image == nullptr)
		return rows.Refused() ? TranslatorResult::kCannotRead : TranslatorResult::kBroken;
	// The decoded size must be the one the bitmap was made for (the decoders wrote the rows
	// only at that size).
	bool fits = written
		|| (heif_image_get_primary_width(image) == fHeader.width
			&& heif_image_get_primary_height(image) == fHeader.height);
	PixelSink* sink = fits ? rows.Get() : nullptr;
	if (fits && sink == nullptr) {
		heif_image_release(image);
		return TranslatorResult::kCannotRead;
	}
	bool converted = written
		|| (fits && heif_colour::Interleave(image, fHeader.width, fHeader.height, sink->Pixels(), sink->Stride()));
	if (fits && !converted) {
		heif_image_release(image);
		image = DecodeImage(Route::kInterleaved, threads, rows, &written);
		if (image == nullptr)
			return TranslatorResult::kBroken;
		fits = heif_image_get_width(image, heif_channel_interleaved) == fHeader.width
			&& heif_image_get_height(image, heif_channel_interleaved) == fHeader.height
			&& heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) == 8;
		if (fits)
			CopyPixels(image, *sink);
	}
	heif_image_release(image);
	if (!fits)
		return TranslatorResult::kBroken;
	heif_color_profile_type type = heif_image_handle_get_color_profile_type(fHandle);
	if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
		std::vector<uint8> icc(heif_image_handle_get_raw_color_profile_size(fHandle));
		if (!icc.empty()
			&& heif_image_handle_get_raw_color_profile(fHandle, icc.data()).code == heif_error_Ok)
			ConvertToSRGB(icc.data(), icc.size(), sink->Pixels(), fHeader.width, fHeader.height,
				sink->Stride());
	}
	sink->Finish();
	return TranslatorResult::kOk;
}

}  // namespace

// One decoder serves both: libheif finds the codec from the file itself.
std::unique_ptr<PictureDecoder> OpenAvif(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<HeifDecoder>(data, length, result);
}

std::unique_ptr<PictureDecoder> OpenHeic(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<HeifDecoder>(data, length, result);
}

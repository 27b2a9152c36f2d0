// SVG through librsvg and cairo, rendered at the document's intrinsic size (its viewBox size,
// or a default square, when it gives none). References outside the file are not followed.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

#include "graphics/Bitmap.h"
#include "translation/Formats.h"
#include "translation/GLibQuiet.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"

namespace {

// The side of a document that gives neither a size nor a viewBox.
constexpr int32 kDefaultSide = 512;

class SvgDecoder : public PictureDecoder {
public:
	~SvgDecoder() override
	{
		if (fHandle)
			g_object_unref(fHandle);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	RsvgHandle* fHandle = nullptr;
};

// Sizes beyond what a bitmap may hold are passed on as such, for the roster to refuse.
int32 pixels_of(double length)
{
	if (!(length < double(BBitmap::kMaxSide)))
		return BBitmap::kMaxSide + 1;
	return int32(std::ceil(length - 1e-6));
}

TranslatorResult SvgDecoder::Init(const uint8* data, size_t length)
{
	QuietGLibLibraries();
	GError* error = nullptr;
	fHandle = rsvg_handle_new_from_data(data, length, &error);
	if (error)
		g_error_free(error);
	if (fHandle == nullptr)
		return TranslatorResult::kBroken;
	double width = 0, height = 0;
	if (!rsvg_handle_get_intrinsic_size_in_pixels(fHandle, &width, &height)) {
		// Sizes in percent, or none (which means 100 %): the viewBox gives the size, and
		// without one the extent of what the document draws.
		G_GNUC_BEGIN_IGNORE_DEPRECATIONS
		RsvgDimensionData dimensions = {};
		rsvg_handle_get_dimensions(fHandle, &dimensions);
		G_GNUC_END_IGNORE_DEPRECATIONS
		width = dimensions.width > 0 ? dimensions.width : kDefaultSide;
		height = dimensions.height > 0 ? dimensions.height : kDefaultSide;
	}
	if (!(width > 0 && height > 0))
		return TranslatorResult::kBroken;
	fHeader.width = pixels_of(width);
	fHeader.height = pixels_of(height);
	fHeader.hasAlpha = true;
	return TranslatorResult::kOk;
}


TranslatorResult SvgDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, 1);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	for (int32 y = 0; y < fHeader.height; y++)
		memset(sink.Row(y), 0, size_t(fHeader.width) * 4);
	cairo_surface_t* surface = cairo_image_surface_create_for_data(sink.Pixels(), CAIRO_FORMAT_ARGB32,
		fHeader.width, fHeader.height, int(sink.Stride()));
	cairo_t* cr = cairo_create(surface);
	RsvgRectangle viewport = {0, 0, double(fHeader.width), double(fHeader.height)};
	GError* error = nullptr;
	gboolean drawn = rsvg_handle_render_document(fHandle, cr, &viewport, &error);
	if (error)
		g_error_free(error);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);
	if (!drawn)
		return TranslatorResult::kBroken;
	for (int32 y = 0; y < fHeader.height; y++)
		Unpremultiply(sink.Row(y), size_t(fHeader.width));
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

std::unique_ptr<PictureDecoder> OpenSvg(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<SvgDecoder>(data, length, result);
}

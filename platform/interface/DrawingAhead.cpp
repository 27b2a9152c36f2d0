#include "interface/DrawingAhead.h"

#include <cairo.h>

#include "interface/Painter.h"

BDrawingAhead::~BDrawingAhead() = default;

bool BDrawingAhead::Draw()
{
	if (fBitmap == nullptr || fWidth <= 0 || fHeight <= 0)
		return false;
	if (!fPixels) {
		fStride = size_t(fWidth) * 4;
		size_t capacity = 0;
		void* buffer = large_buffer::Allocate(fStride * size_t(fHeight), &capacity,
			large_buffer::Fill::kOnFirstWrite);
		if (buffer == nullptr)
			return false;
		fPixels = std::unique_ptr<uint32[], large_buffer::Deleter>(static_cast<uint32*>(buffer),
			large_buffer::Deleter{capacity});
	}
	cairo_surface_t* surface = cairo_image_surface_create_for_data(
		reinterpret_cast<unsigned char*>(fPixels.get()), CAIRO_FORMAT_ARGB32, fWidth, fHeight,
		int(fStride));
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return false;
	}
	// The clip and the translation of the update that will draw the view, so that the same
	// code draws the same pixels.
	cairo_t* cr = cairo_create(surface);
	cairo_rectangle(cr, fArea.x, fArea.y, fArea.width, fArea.height);
	cairo_clip(cr);
	cairo_translate(cr, fOriginX, fOriginY);
	painter::DrawBitmap(cr, fBitmap, fSource, fDestination);
	bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);
	fBitmap = nullptr;
	fDrawn = ok;
	return ok;
}

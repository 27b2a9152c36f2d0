/*
 * Renders a bitmap into a buffer of the window's size, at the place the view would draw it. The
 * buffer's lock is held throughout, and the buffer is resized only when the window's size differs.
 */
#include "interface/DrawingAhead.h"

#include <cairo.h>

#include "display/DisplayTypes.h"
#include "interface/Painter.h"

BDrawingAhead::~BDrawingAhead() = default;

bool BDrawingAhead::Draw()
{
	if (fBitmap == nullptr || fWidth <= 0 || fHeight <= 0)
		return false;
	if (!fFrame)
		fFrame = std::make_shared<display::Surface>();
	std::lock_guard<std::mutex> hold(fFrame->lock);
	if ((!fFrame->pixels || fFrame->width != fWidth || fFrame->height != fHeight)
		&& !fFrame->Resize(fWidth, fHeight))
		return false;
	cairo_surface_t* surface = cairo_image_surface_create_for_data(
		reinterpret_cast<unsigned char*>(fFrame->pixels.get()), CAIRO_FORMAT_ARGB32, fWidth,
		fHeight, fFrame->stride);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return false;
	}
	// The clip and the translation of the update that will draw the view, so that the same
	// code draws the same pixels.
	cairo_t* cr = cairo_create(surface);
	// fArea is in window pixels, so the clip is set before the translation moves the origin to the
	// view's.
	cairo_rectangle(cr, fArea.x, fArea.y, fArea.width, fArea.height);
	cairo_clip(cr);
	cairo_translate(cr, fOriginX, fOriginY);
	painter::DrawBitmap(cr, fBitmap, fSource, fDestination);
	bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);
	// The bitmap need not outlive this call; a second Draw finds NULL here and returns false.
	fBitmap = nullptr;
	fDrawn = ok;
	return ok;
}

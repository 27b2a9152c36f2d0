// The drawing primitives of views, on a cairo context whose user space is the view's
// coordinate space: the pixel (x, y) is the unit square from (x, y) to (x + 1, y + 1).
#pragma once

#include <cairo.h>

#include "graphics/Bitmap.h"
#include "graphics/GraphicsDefs.h"
#include "graphics/Rect.h"

namespace painter {

// The neutral backdrop shown where nothing is painted.
constexpr rgb_color kBackdrop = {0x80, 0x80, 0x80, 0xff};

void SetColor(cairo_t* cr, rgb_color color);
// The whole pixels a rectangle covers: left to right and top to bottom, ends included.
// False when the rectangle is not finite or empty.
bool PixelsOf(BRect rect, double* x0, double* y0, double* x1, double* y1);

void FillRect(cairo_t* cr, BRect rect, rgb_color color);
void StrokeRect(cairo_t* cr, BRect rect, rgb_color color, float penSize);
void StrokeLine(cairo_t* cr, BPoint from, BPoint to, rgb_color color, float penSize);
void RoundRect(cairo_t* cr, BRect rect, float xRadius, float yRadius, rgb_color color, bool fill,
	float penSize);
void Ellipse(cairo_t* cr, BRect rect, rgb_color color, bool fill, float penSize);

// Scales `source` of the bitmap onto `destination` (see BView::DrawBitmap). The context's clip
// bounds the work.
void DrawBitmap(cairo_t* cr, const BBitmap* bitmap, BRect source, BRect destination);

}  // namespace painter

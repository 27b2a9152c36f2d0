// Text through Pango: measuring and drawing one line in a font. Each thread keeps its own
// Pango context, so any thread may measure.
#pragma once

#include <cairo.h>

#include "Font.h"
#include "GraphicsDefs.h"

namespace text_layout {

font_height Metrics(const BFont& font);
float Width(const BFont& font, const char* text, int32 length);
// Draws the text with its baseline's left end at (x, baseline) in the context's user space;
// returns the width drawn.
float Draw(cairo_t* cr, const BFont& font, const char* text, int32 length, double x, double baseline,
	rgb_color color);

}  // namespace text_layout

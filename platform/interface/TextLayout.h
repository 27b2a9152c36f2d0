// Text through Pango: measuring and drawing one line in a font. Any thread may measure and
// draw; the calls are serialised.
#pragma once

#include <cairo.h>

#include "graphics/GraphicsDefs.h"
#include "interface/Font.h"

namespace text_layout {

font_height Metrics(const BFont& font);
float Width(const BFont& font, const char* text, int32 length);
// Draws the text with its baseline's left end at (x, baseline) in the context's user space;
// returns the width drawn.
float Draw(cairo_t* cr, const BFont& font, const char* text, int32 length, double x, double baseline,
	rgb_color color);
// Starts the font machinery on a thread of its own, so that the first text measured or drawn
// does not wait for it. Once per process; later calls do nothing.
void WarmUp();

}  // namespace text_layout

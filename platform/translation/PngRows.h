// PNG rows after inflating: unfiltered and converted to B, G, R, A pixels. A 16-bit sample
// shows as its high byte; a row's filters work on each byte position of a pixel apart, so
// unless a tRNS colour must be matched in full, only the high bytes are unfiltered at all.
#pragma once

#include "support/SupportDefs.h"

class PixelSink;
struct PngFormat;

// The bytes of one stored row after its filter byte, or 0 when the rows of this format are
// not read here (interlaced pictures, samples of fewer than 8 bits).
size_t PngRowBytes(const PngFormat& format);

// Writes the pixels of `raw`, which holds the format's height rows of a filter byte and
// PngRowBytes bytes, into the sink. False, with nothing written, when a row names an unknown
// filter or memory for two rows runs out.
bool UnfilterPngRows(const uint8* raw, const PngFormat& format, PixelSink& sink);

// Passes B, G and R of count pixels through a 256-entry table.
void ApplyPngGamma(const uint8* table, uint8* pixels, size_t count);

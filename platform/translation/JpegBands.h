// A sequential (baseline or extended) JPEG decoded in bands of rows on several threads. Each
// thread runs a decoder of its own over the whole file: it passes over the rows above its band
// without building their pixels (the entropy-coded data has no other way in), then decodes its
// band. A 24-megapixel photo takes about 0.6 of the time of one decoder.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

// Writes the picture as BGRA rows of `stride` bytes. False, with nothing promised about the
// pixels, when the file is not one this way takes (progressive, too small to share, not YCbCr
// or grey) or when any decoder met damage or a warning: the caller decodes it as a whole then,
// so that a damaged file shows exactly what a single decoder makes of it.
struct JpegBandLimits {
	int64 minPixels = int64(4) << 20;  // below this the threads cost more than they save
	int minBlockRowsPerBand = 8;       // so that decoding a band outweighs passing over the rest
	unsigned maxBands = 4;             // more add little: every band passes over the rest
};
bool DecodeJpegInBands(const uint8* data, size_t length, uint8* pixels, size_t stride, int32 width,
	int32 height, const JpegBandLimits& limits = JpegBandLimits());

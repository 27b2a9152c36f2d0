// A sequential (baseline or extended) JPEG decoded in bands of rows on several threads, each
// band by a decoder of its own, and all together doing about the work of one decoder:
// - a file with restart markers gives each band a stream that starts at a marker;
// - a Huffman-coded file without them is read once, without building anything, to find where
//   the bands' rows start and what the decoder carries into them (JpegScan.h); each band's
//   stream starts there, and the bands start one after the other as that pass finds them;
// - anything else (arithmetic coding, a file those two do not take) is shared out as before:
//   every band's decoder passes over the rows above its band, then decodes its own.
// Every band is decoded with the row of blocks above and below it, whose rows the smoothing of
// sub-sampled colour reads, so the pixels are exactly those of one decoder.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

// Writes the picture as BGRA rows of `stride` bytes. False, with nothing promised about the
// pixels, when the file is not one this way takes (progressive, too small to share, not YCbCr
// or grey) or when any decoder met damage or a warning: the caller decodes it as a whole then,
// so that a damaged file shows exactly what a single decoder makes of it.
enum class JpegBandRoute {
	kAny,        // the first of the three that takes the file
	kRestarts,   // only from restart markers
	kRowStarts,  // only from the row starts one pass finds
	kRereading,  // only bands that pass over the rows above them
};
struct JpegBandLimits {
	int64 minPixels = int64(4) << 20;  // below this the threads cost more than they save
	int minBlockRowsPerBand = 8;       // so that decoding a band outweighs starting it
	unsigned maxBandsFromRestarts = 4;
	unsigned maxBandsFromRowStarts = 3;  // the pass that places them costs more for each one
	unsigned maxBands = 4;             // more add little: every band passes over the rest
	JpegBandRoute route = JpegBandRoute::kAny;
};
bool DecodeJpegInBands(const uint8* data, size_t length, uint8* pixels, size_t stride, int32 width,
	int32 height, const JpegBandLimits& limits = JpegBandLimits());

// The picture data of a common PNG decoded fast: the IDAT chunks inflated one after the other
// (never joined) into a small ring of rows, which a second thread unfilters and converts into
// the sink while the next rows inflate. Besides the file and the sink it holds about 640 KiB
// whatever the picture's height (four rows when a row is larger than 160 KiB). It reads
// non-interlaced pictures of 8- or 16-bit samples (grey, grey and alpha, RGB, RGBA, and 8-bit
// palettes) and declines everything else and anything damaged, leaving those to the
// streaming decoder.
#pragma once

#include "support/SupportDefs.h"

class PixelSink;

struct PngFormat {
	uint32 width = 0;
	uint32 height = 0;
	uint8 depth = 0;      // bits per sample
	uint8 colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
	bool interlaced = false;
	// The tRNS colour of grey and RGB pictures, in the samples' own depth.
	bool hasKey = false;
	uint16 keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
	// Colour type 3: the 256 entries as B, G, R, A bytes (entries the PLTE chunk does not give
	// are whatever the caller holds for them).
	const uint8* palette = nullptr;
	// 256 entries applied to B, G and R after conversion, or null.
	const uint8* gamma = nullptr;
};

// Decodes file (a whole PNG whose chunks before the first IDAT are known to be sound) into the
// sink's rows. Returns false when the picture is not of a kind read here, a chunk's length or
// checksum is wrong, the compressed data are damaged or do not hold exactly the rows the
// header gives, a row's filter is unknown, or memory runs out; rows may have been written
// then, and the caller decodes the file another way. Allocates only for the duration of the
// call; starts a second thread for large pictures unless the calling thread is quiet
// (band_pool::SetThreadQuiet) or the process has one processor. Reads the picture data once,
// front to back, and lets go of what it has inflated where file lies in a mapping of the file
// (translation/FileBytes.h).
bool DecodePngWhole(const uint8* file, size_t length, const PngFormat& format, PixelSink& sink);

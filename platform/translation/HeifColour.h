// The colour conversions of a HEIF picture, in bands on the caller's pool.
//
// libheif (1.15) turns every decoded YCbCr picture into planes of R, G and B itself, on one
// thread, before it crops, turns or mirrors it, then copies those planes into interleaved RGB
// of its own. Here the decoders (HeifCodecs.h) convert the codec's planes into the R, G, B
// planes libheif expects, so that libheif has nothing left to convert, and the translator puts
// those planes straight into the bitmap's rows: no interleaved copy exists.
#pragma once

#include <libheif/heif.h>

#include "support/SupportDefs.h"

namespace heif_colour {

// A codec's decoded 8-bit YCbCr planes; shiftX, shiftY the chroma's subsampling (4:2:0: 1, 1).
struct YccPlanes {
	const uint8* y;
	const uint8* cb;
	const uint8* cr;
	ptrdiff_t yStride, cbStride, crStride;
	int shiftX, shiftY;
};

// How the colour planes are to be read: the matrix (its number as the codecs and files state
// it) and the range.
struct Description {
	int matrix = 2;
	bool fullRange = true;
};

// True for the matrices the conversion here knows: BT.601, BT.709, BT.2020 (not constant
// luminance), and none stated (taken as BT.601, as libheif does). Identity, YCgCo and the rest
// are left to libheif.
bool KnowsMatrix(int matrix);

// Converts width x height pixels of `planes` into 8-bit R, G, B planes. The chroma sample of a
// pixel is the one whose area covers it (no interpolation), as libheif's conversion takes it.
void YccToRgb(const YccPlanes& planes, const Description& description, int32 width,
	int32 height, uint8* r, uint8* g, uint8* b, ptrdiff_t rgbStride);

// Converts width x height pixels of `planes` straight into rows of B, G, R, A bytes (alpha 255)
// `stride` apart, each pixel as YccToRgb gives it.
void YccToBgra(const YccPlanes& planes, const Description& description, int32 width,
	int32 height, uint8* pixels, size_t stride);

// Writes the picture's width x height pixels as rows of B, G, R, A bytes `stride` apart, alpha
// straight (premultiplied pictures are divided out); samples of more than 8 bits are scaled to 8,
// and limited-range grey (which libheif passes on as coded) is spread to full range.
// False (nothing written) unless the picture is planes of R, G, B or grey of 8 to 16 bits, with
// or without alpha, each of at least that size.
bool Interleave(const heif_image* image, int32 width, int32 height, uint8* pixels, size_t stride);

}  // namespace heif_colour

// JPEG through libjpeg's own API, for the files TurboJPEG's calls refuse although libjpeg reads
// them: sampling factors TurboJPEG has no name for (a subsampled luma, 2x2/2x1/1x2 across the
// components, CMYK with subsampled channels) and files on which libjpeg only warns. Warnings are
// not failures: whatever libjpeg made of the file is kept, as with TurboJPEG.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

struct JpegLibjpegHeader {
	int32 width = 0, height = 0;
	bool cmyk = false;  // CMYK or YCCK: decoded to CMYK samples
};

// Reads the header from the file in memory; false when libjpeg refuses it.
bool ReadJpegHeaderWithLibjpeg(const uint8* data, size_t length, JpegLibjpegHeader* header);

// Decodes the whole picture into rows of `stride` bytes: B, G, R, A (opaque) pixels, or C, M, Y,
// K samples when header.cmyk. False on an error (not a warning). Progressive files with more
// than the scan limit of TurboJPEG (500) are refused, as that route refuses them.
bool DecodeJpegWithLibjpeg(const uint8* data, size_t length, const JpegLibjpegHeader& header,
	uint8* pixels, size_t stride);

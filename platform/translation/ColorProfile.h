// Embedded ICC profiles, converted to sRGB with lcms2. Untagged pictures are taken as sRGB.
#pragma once

#include "support/SupportDefs.h"

// Converts rows of B, G, R, A pixels in place from the RGB profile icc to sRGB, keeping alpha.
// Does nothing when the profile is absent, unreadable, not an RGB profile, or sRGB itself.
void ConvertToSRGB(const uint8* icc, size_t iccLength, uint8* pixels, int32 width, int32 height,
	size_t stride);

// Writes B, G, R, 255 pixels for rows of C, M, Y, K bytes; `inverted` for the Adobe form in which
// 255 means no ink. A CMYK profile, when given, does the conversion; otherwise a plain one.
void ConvertCmykToBgra(const uint8* icc, size_t iccLength, bool inverted, const uint8* cmyk,
	size_t cmykStride, uint8* bgra, size_t bgraStride, int32 width, int32 height);

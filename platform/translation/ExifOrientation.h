// The orientation tag of EXIF data, read with every offset checked against the bytes held.
#pragma once

#include "support/SupportDefs.h"

// Orientation 1..8 from EXIF data that starts with the TIFF header ("II*\0" or "MM\0*"),
// optionally after an "Exif\0\0" prefix. 1 when the tag is absent or out of range.
int ExifOrientation(const uint8* data, size_t length);

// True for orientations that swap width and height (5 to 8).
inline bool OrientationSwapsAxes(int orientation)
{
	return orientation >= 5 && orientation <= 8;
}

// What a JPEG file says before its first scan: frame size and process, EXIF orientation,
// the ICC profile (reassembled from its APP2 chunks) and the Adobe marker.
#pragma once

#include <vector>

#include "support/SupportDefs.h"

struct JpegMarkers {
	int32 width = 0, height = 0;
	int precision = 0;
	int components = 0;
	bool lossless = false;   // SOF3, SOF7, SOF11 or SOF15
	bool adobe = false;      // an APP14 "Adobe" marker: CMYK is stored inverted
	int orientation = 1;
	std::vector<uint8> icc;  // empty when absent or incomplete
};

// Walks the markers up to the first scan, checking every length. Stray bytes and FF 00 pairs
// between segments are passed over, as libjpeg passes over them. False when the file has no
// frame header before its first scan, or a marker runs past the end.
bool ReadJpegMarkers(const uint8* data, size_t length, JpegMarkers* out);

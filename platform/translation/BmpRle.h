// The run-length codings of bitmap files: RLE8, RLE4 and OS/2's RLE24. A stream is a series of
// runs (a count and a value), absolute stretches, and escapes that end a row, end the picture
// or jump ahead. Nothing is ever written outside the bitmap: runs are cut at the end of their
// row, jumps past the last row end the walk, and so does the end of the bytes.
#pragma once

#include <algorithm>

#include "translation/BmpInfo.h"

// Calls put(x, row, value) for every pixel the stream paints inside width x height, in order;
// rows count from the first row stored. value is a palette index, or 0xRRGGBB for 24-bit runs.
// Pixels only move forward, so none is painted twice. Returns how many pixels were painted.
template <typename Put>
uint64 WalkBmpRuns(const uint8* data, size_t length, BmpCoding coding, int32 width, int32 height,
	Put&& put)
{
	const size_t valueBytes = coding == BmpCoding::kRle24 ? 3 : 1;
	auto value = [coding](const uint8* p, int64 i) -> uint32 {
		switch (coding) {
			case BmpCoding::kRle4:
				return i & 1 ? p[i / 2] & 0x0fu : p[i / 2] >> 4;
			case BmpCoding::kRle24:
				return uint32(p[3 * i + 2]) << 16 | uint32(p[3 * i + 1]) << 8 | p[3 * i];
			default:
				return p[i];
		}
	};
	uint64 painted = 0;
	int64 x = 0, row = 0;
	size_t at = 0;
	// Paints count pixels from x on, of which the first `known` have bytes behind them.
	auto paint = [&](int64 count, int64 known, auto&& valueOf) {
		int64 n = std::min({count, known, std::max<int64>(0, width - x)});
		for (int64 i = 0; i < n; i++)
			put(int32(x + i), int32(row), valueOf(i));
		painted += uint64(n);
		x += count;
	};
	while (row < height && at < length) {
		uint8 count = data[at++];
		if (count > 0) {
			if (length - at < valueBytes)
				break;
			const uint8* v = data + at;
			at += valueBytes;
			// RLE4 runs alternate the two nibbles of their byte.
			paint(count, count, [&](int64 i) { return value(v, coding == BmpCoding::kRle4 ? i & 1 : 0); });
			continue;
		}
		if (at >= length)
			break;
		uint8 code = data[at++];
		if (code == 0) {  // end of row
			x = 0;
			row++;
		} else if (code == 1) {  // end of picture
			break;
		} else if (code == 2) {  // jump right and up
			if (length - at < 2)
				break;
			x += data[at];
			row += data[at + 1];
			at += 2;
		} else {  // `code` pixels given one by one, padded to an even number of bytes
			size_t bytes = coding == BmpCoding::kRle4 ? (code + 1u) / 2 : code * valueBytes;
			size_t held = std::min(bytes, length - at);
			int64 known = coding == BmpCoding::kRle4 ? int64(held) * 2 : int64(held / valueBytes);
			const uint8* v = data + at;
			paint(code, known, [&](int64 i) { return value(v, i); });
			at += std::min(bytes + (bytes & 1), length - at);
		}
	}
	return painted;
}

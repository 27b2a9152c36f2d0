// The scaling levels of a bitmap, hung on it as its attachment: level 0 is the picture itself
// (a B_RGB32 bitmap's own pixels, or a premultiplied copy of a B_RGBA32 one), each further
// level halves the one before with a 2 x 2 average. Levels are built on first use and kept
// until the bitmap dies (or its owner drops the attachment after changing the pixels).
#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

#include "graphics/Bitmap.h"
#include "interface/Resample.h"

class BitmapLevels : public BBitmap::Attachment {
public:
	// The levels of `bitmap`, made and attached on first call. NULL for a bitmap that cannot be
	// drawn (no pixels, an unknown colour space).
	static BitmapLevels* For(const BBitmap* bitmap);
	~BitmapLevels() override;

	// A cairo surface for level `k` (0 is full size), building the levels up to it; NULL when
	// memory is short or the level is larger than cairo can draw. Its pixel (x, y) stands for
	// the bitmap's pixels (x * 2^k .. , y * 2^k ..).
	cairo_surface_t* Level(int32 k);
	// The pixels of level `k`, building the levels up to it; false when memory is short.
	bool Pixels(int32 k, resample::Plane* plane);
	// The smallest level k at or above `wanted` that cairo can draw.
	int32 DrawableLevel(int32 wanted);
	int32 LevelCount() const { return int32(fLevels.size()); }
	// True for a picture without alpha (every level opaque).
	bool IsOpaque() const { return fFormat == CAIRO_FORMAT_RGB24; }

	// cairo image surfaces are limited to this side.
	static constexpr int32 kMaxCairoSide = 32767;

private:
	struct LevelData {
		int32 width = 0, height = 0, stride = 0;
		const uint8* pixels = nullptr;        // the bitmap's own, or `owned`
		std::unique_ptr<uint8[]> owned;
		cairo_surface_t* surface = nullptr;   // made on demand
	};

	BitmapLevels() = default;
	bool Init(const BBitmap* bitmap);
	bool BuildNext();

	cairo_format_t fFormat = CAIRO_FORMAT_RGB24;
	std::vector<LevelData> fLevels;
};

// Halves a level of 32-bit pixels: each output pixel averages 2 x 2 input pixels (the last
// column or row alone repeats when the size is odd). Each byte is averaged on its own. Large
// levels are halved in bands on several threads.
void halve_pixels(const uint8* from, int32 width, int32 height, int32 fromStride, uint8* to,
	int32 toStride);

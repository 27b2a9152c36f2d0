// Shrinking a picture by its area: each destination pixel shows the mean of the picture pixels
// it covers (edge pixels by the share they are covered), which neither aliases nor blurs more
// than the size asks. Done straight into the destination's memory, in bands on several threads.
#pragma once

#include "support/SupportDefs.h"

namespace resample {

// 32-bit pixels: premultiplied ARGB, or xRGB when opaque (the top byte is then ignored).
struct Plane {
	const uint8* pixels = nullptr;
	int32 width = 0, height = 0, stride = 0;
	bool opaque = true;
};

// One axis of the mapping: the destination pixel edge X lies at origin + X * step in the plane.
struct Axis {
	double origin = 0, step = 1;
};

// The largest step (plane pixels a destination pixel spans) Shrink takes.
constexpr double kMaxStep = 8;

// True when Shrink takes these steps: from 1 (a plain copy when the mapping is whole pixels) to
// kMaxStep along each axis.
bool Takes(Axis x, Axis y);

// Fills the destination pixels [x0, x1) x [y0, y1) of `to` (premultiplied ARGB32, `toStride`
// bytes a row) with the area means of `from`, composited over the opaque `backdrop` where the
// picture has alpha. The part of a destination pixel outside the plane takes the nearest edge.
void Shrink(const Plane& from, Axis x, Axis y, uint8* to, int32 toStride, int32 x0, int32 y0,
	int32 x1, int32 y1, uint32 backdrop);

}  // namespace resample

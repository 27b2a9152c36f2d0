/*
 * Gives a decoder memory for its stored rows and gets them upright into a bitmap. The constructor
 * picks either the bitmap's own rows or a scratch buffer, the decoder fills them through Row, and
 * Finish copies scratch pixels to the places mapping_for gives. Work on the pixels, such as colour
 * conversion, has to come before Finish, which frees the scratch buffer.
 */
#include "translation/PixelSink.h"

#include <algorithm>
#include <new>

#include "graphics/Bitmap.h"
#include "translation/ExifOrientation.h"

namespace {

// Turning copies go tile by tile so that both the rows read and the columns written stay in
// the cache.
constexpr int32 kTile = 64;

struct Mapping {
	// Upright position of stored (x, y) is (ox + xx * x + xy * y, oy + yx * x + yy * y).
	int32 ox, oy, xx, xy, yx, yy;
};

// A stored 4 by 3 picture under orientation 6 gets {2, 0, 0, -1, 1, 0}: pixel (0, 0) lands at (2,
// 0) and (3, 2) at (0, 3), inside the upright 3 by 4.
Mapping mapping_for(int orientation, int32 w, int32 h)
{
	switch (orientation) {
		case 2: return {w - 1, 0, -1, 0, 0, 1};
		case 3: return {w - 1, h - 1, -1, 0, 0, -1};
		case 4: return {0, h - 1, 1, 0, 0, -1};
		case 5: return {0, 0, 0, 1, 1, 0};
		case 6: return {h - 1, 0, 0, -1, 1, 0};
		case 7: return {h - 1, w - 1, 0, -1, -1, 0};
		case 8: return {0, w - 1, 0, 1, -1, 0};
		default: return {0, 0, 1, 0, 0, 1};
	}
}

}  // namespace

void UprightSize(int32 width, int32 height, int orientation, int32* outWidth, int32* outHeight)
{
	bool swap = OrientationSwapsAxes(orientation);
	*outWidth = swap ? height : width;
	*outHeight = swap ? width : height;
}

PixelSink::PixelSink(BBitmap* bitmap, int32 width, int32 height, int orientation)
	:
	fBitmap(bitmap),
	fWidth(width),
	fHeight(height),
	fOrientation(orientation >= 2 && orientation <= 8 ? orientation : 1)
{
	if (bitmap == nullptr || bitmap->Bits() == nullptr || width <= 0 || height <= 0)
		return;
	int32 uw, uh;
	UprightSize(width, height, fOrientation, &uw, &uh);
	// A bitmap of another size leaves fPixels null, so InitCheck fails before a row could be
	// written outside it.
	if (bitmap->Width() != uw || bitmap->Height() != uh)
		return;
	if (fOrientation == 1) {
		fPixels = static_cast<uint8*>(bitmap->Bits());
		fStride = size_t(bitmap->BytesPerRow());
		return;
	}
	fStride = size_t(width) * 4;
	fScratch.reset(new (std::nothrow) uint8[fStride * size_t(height)]);
	fPixels = fScratch.get();
}

void PixelSink::Finish()
{
	// Direct rows are already in place. A second call also ends here, as the buffer is gone.
	if (fScratch == nullptr)
		return;
	Mapping m = mapping_for(fOrientation, fWidth, fHeight);
	uint8* out = static_cast<uint8*>(fBitmap->Bits());
	size_t outStride = size_t(fBitmap->BytesPerRow());
	for (int32 ty = 0; ty < fHeight; ty += kTile) {
		int32 yEnd = std::min(fHeight, ty + kTile);
		for (int32 tx = 0; tx < fWidth; tx += kTile) {
			int32 xEnd = std::min(fWidth, tx + kTile);
			for (int32 y = ty; y < yEnd; y++) {
				const uint32* src = reinterpret_cast<const uint32*>(Row(y));
				for (int32 x = tx; x < xEnd; x++) {
					int32 dx = m.ox + m.xx * x + m.xy * y;
					int32 dy = m.oy + m.yx * x + m.yy * y;
					reinterpret_cast<uint32*>(out + size_t(dy) * outStride)[dx] = src[x];
				}
			}
		}
	}
	fScratch.reset();
	fPixels = nullptr;
}

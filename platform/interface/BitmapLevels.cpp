/*
 * Keeps a chain of ever smaller copies of a bitmap, each half the size of the one before, for
 * drawing it scaled down. For returns the chain attached to the bitmap or makes one, with Init
 * preparing level 0 in a form cairo can draw. Further levels are appended by BuildNext when Level,
 * Pixels or DrawableLevel first asks for them, and stay for later calls. No lock is taken, so
 * calls for the same bitmap must not overlap.
 */
#include "interface/BitmapLevels.h"

#include <cstring>
#include <new>

#include "support/BandPool.h"

namespace {

// Rows per band at least when levels are made on several threads.
constexpr int32 kMinBandRows = 16;

// A channel's sum is at most 4 * 255 + 2 = 1022, which fits its 16-bit half without carrying into
// the other. Channels 1, 2, 2, 2 give (7 + 2) >> 2 = 2. Averaging colour apart from alpha is right
// only for premultiplied pixels, which is why level 0 is converted first.
inline uint32 Average4(uint32 a, uint32 b, uint32 c, uint32 d)
{
	// Two channels at a time: red and blue, then alpha and green, each with rounding.
	uint32 rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu)
				+ 0x00020002u) >> 2;
	uint32 ag = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu)
				+ ((d >> 8) & 0x00ff00ffu) + 0x00020002u) >> 2;
	return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

inline uint8 Premultiply(uint8 value, uint8 alpha)
{
	// Divides by 255 with rounding but without a division: 200 at alpha 128 gives 25728, then
	// (25728 + 100) >> 8 = 100. Alpha 255 leaves the value as it was.
	uint32 t = uint32(value) * alpha + 128;
	return uint8((t + (t >> 8)) >> 8);
}

}  // namespace

namespace {

// rowBegin and rowEnd count rows of the output; output row y reads source rows 2y and 2y + 1.
void HalveRows(const uint8* from, int32 width, int32 height, int32 fromStride, uint8* to,
	int32 toStride, int32 rowBegin, int32 rowEnd)
{
	int32 outWidth = (width + 1) / 2;
	for (int32 y = rowBegin; y < rowEnd; y++) {
		const uint32* r0 = reinterpret_cast<const uint32*>(from + size_t(2 * y) * fromStride);
		// With an odd height the last row has no partner and is averaged with itself: of 5 rows,
		// output row 2 reads row 4 twice.
		const uint32* r1 = (2 * y + 1 < height)
			? reinterpret_cast<const uint32*>(from + size_t(2 * y + 1) * fromStride) : r0;
		uint32* out = reinterpret_cast<uint32*>(to + size_t(y) * toStride);
		int32 pairs = width / 2;
		for (int32 x = 0; x < pairs; x++)
			out[x] = Average4(r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]);
		// The same for an odd width: 5 columns make two pairs, and the third output pixel comes
		// from column 4 alone.
		if (outWidth > pairs)
			out[pairs] = Average4(r0[width - 1], r0[width - 1], r1[width - 1], r1[width - 1]);
	}
}

void CopyRows(const uint8* bits, int32 bpr, int32 width, bool premultiply, uint8* to,
	int32 toStride, int32 rowBegin, int32 rowEnd)
{
	for (int32 y = rowBegin; y < rowEnd; y++) {
		const uint8* in = bits + size_t(y) * bpr;
		uint8* out = to + size_t(y) * toStride;
		if (!premultiply) {
			memcpy(out, in, size_t(width) * 4);
			continue;
		}
		for (int32 x = 0; x < width; x++) {
			uint8 a = in[4 * x + 3];
			out[4 * x + 0] = Premultiply(in[4 * x + 0], a);
			out[4 * x + 1] = Premultiply(in[4 * x + 1], a);
			out[4 * x + 2] = Premultiply(in[4 * x + 2], a);
			out[4 * x + 3] = a;
		}
	}
}

}  // namespace

void halve_pixels(const uint8* from, int32 width, int32 height, int32 fromStride, uint8* to,
	int32 toStride)
{
	// Bands write separate output rows and only read the source, so they need no locking.
	band_pool::Run((height + 1) / 2, kMinBandRows, [&](int32 begin, int32 end) {
		HalveRows(from, width, height, fromStride, to, toStride, begin, end);
	});
}

// The bitmap owns the result, so the caller must not delete it or use it after the attachment is
// dropped. On failure nothing is attached, and the next call tries again.
BitmapLevels* BitmapLevels::For(const BBitmap* bitmap)
{
	if (bitmap == nullptr || bitmap->Bits() == nullptr)
		return nullptr;
	if (auto* levels = dynamic_cast<BitmapLevels*>(bitmap->GetAttachment()))
		return levels;
	std::unique_ptr<BitmapLevels> levels(new (std::nothrow) BitmapLevels);
	if (!levels || !levels->Init(bitmap))
		return nullptr;
	BitmapLevels* result = levels.get();
	// The attachment is a cache of the pixels, not part of the picture: a const bitmap may
	// carry it.
	const_cast<BBitmap*>(bitmap)->SetAttachment(levels.release());
	return result;
}

BitmapLevels::~BitmapLevels()
{
	// Surfaces go first: cairo draws straight from the level's pixels without a copy, and those
	// buffers are freed after this body.
	for (LevelData& l : fLevels)
		if (l.surface != nullptr)
			cairo_surface_destroy(l.surface);
}

bool BitmapLevels::Init(const BBitmap* bitmap)
{
	LevelData base;
	base.width = bitmap->Width();
	base.height = bitmap->Height();
	if (base.width <= 0 || base.height <= 0)
		return false;
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	int32 bpr = bitmap->BytesPerRow();
	if (bitmap->ColorSpace() == B_RGB32) {
		fFormat = CAIRO_FORMAT_RGB24;
		// Rows that cairo cannot address in place fall through to the copy below, which packs them
		// at width * 4 bytes.
		if (bpr % 4 == 0 && bpr >= base.width * 4) {
			base.pixels = bits;  // drawn in place: no copy
			base.stride = bpr;
			fLevels.push_back(std::move(base));
			return true;
		}
	} else if (bitmap->ColorSpace() == B_RGBA32) {
		fFormat = CAIRO_FORMAT_ARGB32;
	} else {
		return false;
	}
	// A premultiplied (or realigned) copy, made once.
	base.stride = base.width * 4;
	base.owned.reset(new (std::nothrow) uint8[size_t(base.stride) * base.height]);
	if (!base.owned)
		return false;
	bool premultiply = fFormat == CAIRO_FORMAT_ARGB32;
	uint8* to = base.owned.get();
	band_pool::Run(base.height, kMinBandRows, [&](int32 begin, int32 end) {
		CopyRows(bits, bpr, base.width, premultiply, to, base.stride, begin, end);
	});
	base.pixels = base.owned.get();
	// Moving the level hands over the buffer without relocating it, so `pixels` stays correct.
	fLevels.push_back(std::move(base));
	return true;
}

// Sides are halved rounding up: 5 x 3 becomes 3 x 2, 2 x 1, then 1 x 1, where the chain ends.
// False means that end or a lack of memory. `last` must not be used after the push_back, which may
// move the levels.
bool BitmapLevels::BuildNext()
{
	const LevelData& last = fLevels.back();
	if (last.width == 1 && last.height == 1)
		return false;
	LevelData next;
	next.width = (last.width + 1) / 2;
	next.height = (last.height + 1) / 2;
	next.stride = next.width * 4;
	next.owned.reset(new (std::nothrow) uint8[size_t(next.stride) * next.height]);
	if (!next.owned)
		return false;
	halve_pixels(last.pixels, last.width, last.height, last.stride, next.owned.get(), next.stride);
	next.pixels = next.owned.get();
	fLevels.push_back(std::move(next));
	return true;
}

// Goes on to smaller levels until both sides fit cairo's limit. If no more can be built it returns
// the last one there is, which may still be too large, so Level can return nullptr for it.
int32 BitmapLevels::DrawableLevel(int32 wanted)
{
	int32 k = std::max<int32>(0, wanted);
	while (true) {
		while (k >= int32(fLevels.size()))
			if (!BuildNext())
				return int32(fLevels.size()) - 1;
		const LevelData& l = fLevels[k];
		if (l.width <= kMaxCairoSide && l.height <= kMaxCairoSide)
			return k;
		k++;
	}
}

// Unlike Level, this has no limit on the sides. The plane borrows the level's memory and is left
// untouched on failure.
bool BitmapLevels::Pixels(int32 k, resample::Plane* plane)
{
	if (k < 0)
		return false;
	while (k >= int32(fLevels.size()))
		if (!BuildNext())
			return false;
	const LevelData& l = fLevels[k];
	plane->pixels = l.pixels;
	plane->width = l.width;
	plane->height = l.height;
	plane->stride = l.stride;
	plane->opaque = IsOpaque();
	return true;
}

cairo_surface_t* BitmapLevels::Level(int32 k)
{
	if (k < 0)
		return nullptr;
	while (k >= int32(fLevels.size()))
		if (!BuildNext())
			return nullptr;
	LevelData& l = fLevels[k];
	if (l.width > kMaxCairoSide || l.height > kMaxCairoSide)
		return nullptr;
	if (l.surface == nullptr) {
		// cairo wants a writable pointer, but the surface is only to be drawn from: level 0 may be
		// the bitmap's own pixels. The chain keeps the surface, so callers don't destroy it.
		l.surface = cairo_image_surface_create_for_data(const_cast<uint8*>(l.pixels), fFormat,
			l.width, l.height, l.stride);
		// cairo reports failure through an error surface, not a null one; clearing the field lets
		// a later call try again.
		if (cairo_surface_status(l.surface) != CAIRO_STATUS_SUCCESS) {
			cairo_surface_destroy(l.surface);
			l.surface = nullptr;
		}
	}
	return l.surface;
}

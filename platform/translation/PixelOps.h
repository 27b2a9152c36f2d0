// Small pixel conversions that several translators share.
#pragma once

#include <cstring>

#include "support/SupportDefs.h"

// R, G, B, A bytes to B, G, R, A, in place.
inline void SwapRedBlue(uint8* pixels, size_t count)
{
	for (size_t i = 0; i < count; i++, pixels += 4) {
		uint8 r = pixels[0];
		pixels[0] = pixels[2];
		pixels[2] = r;
	}
}

// The same with alpha forced to 255, for pictures shown as opaque.
inline void SwapRedBlueOpaque(uint8* pixels, size_t count)
{
	for (size_t i = 0; i < count; i++, pixels += 4) {
		uint32 v;
		memcpy(&v, pixels, 4);
		// little-endian word 0xAABBGGRR becomes 0xFFRRGGBB
		v = 0xff000000u | ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
		memcpy(pixels, &v, 4);
	}
}

// Premultiplied alpha (what cairo draws, what libtiff's reader gives) to straight alpha.
inline void Unpremultiply(uint8* pixels, size_t count)
{
	for (size_t i = 0; i < count; i++, pixels += 4) {
		uint32 a = pixels[3];
		if (a == 0 || a == 255)
			continue;
		for (int c = 0; c < 3; c++) {
			uint32 v = (pixels[c] * 255u + a / 2) / a;
			pixels[c] = uint8(v > 255 ? 255 : v);
		}
	}
}

// Reads a big- or little-endian number from bytes the caller has checked are there.
inline uint32 ReadBE32(const uint8* p)
{
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}
inline uint32 ReadLE32(const uint8* p)
{
	return uint32(p[3]) << 24 | uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
}
inline uint16 ReadBE16(const uint8* p)
{
	return uint16(p[0] << 8 | p[1]);
}
inline uint16 ReadLE16(const uint8* p)
{
	return uint16(p[1] << 8 | p[0]);
}

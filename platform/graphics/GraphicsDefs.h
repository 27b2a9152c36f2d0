// Colours and colour spaces.
#pragma once

#include "support/SupportDefs.h"

struct rgb_color {
	uint8 red, green, blue, alpha;
	constexpr bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255)
{
	return rgb_color{r, g, b, a};
}

// A view colour that means "do not erase the view before drawing it".
constexpr rgb_color B_TRANSPARENT_32_BIT = {0x77, 0x74, 0x77, 0x00};
constexpr rgb_color B_TRANSPARENT_COLOR = B_TRANSPARENT_32_BIT;

// Pixel layouts. Both are 4 bytes a pixel in memory order B, G, R, A (a little-endian 32-bit
// 0xAARRGGBB word). B_RGB32 ignores the fourth byte (it is 255 in our bitmaps); B_RGBA32 holds
// straight, not premultiplied, alpha.
enum color_space : uint32 {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_CMAP8 = 0x0004,
};

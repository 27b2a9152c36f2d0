// The fixed 256-colour map of 8-bit (B_CMAP8) pictures, such as the application's icons.
//
//   0 - 215    a 6 x 6 x 6 colour cube: index = 36 r + 6 g + b, where r, g and b run from 0 to 5
//              and stand for the levels 0, 51, 102, 153, 204 and 255
//   216 - 239  24 greys from 8 to 238 in steps of 10 (black and white are already in the cube)
//   240 - 254  named colours that the cube renders poorly, for icons and decorations
//   255        transparent (B_TRANSPARENT_MAGIC_CMAP8)
//
// The map never changes: icons drawn against it today read the same tomorrow.
#pragma once

#include "support/SupportDefs.h"

constexpr int32 kColorMapSize = 256;
constexpr uint8 kColorCubeFirst = 0;
constexpr uint8 kGreyRampFirst = 216;
constexpr uint8 kNamedColorFirst = 240;
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 255;

// The named colours, in map order from kNamedColorFirst.
enum named_cmap8_color : uint8 {
	kCmap8Sky = 240,
	kCmap8DeepSky,
	kCmap8Cloud,
	kCmap8Sun,
	kCmap8SunGlow,
	kCmap8Grass,
	kCmap8DarkGrass,
	kCmap8Earth,
	kCmap8Wood,
	kCmap8DarkWood,
	kCmap8LightWood,
	kCmap8Stone,
	kCmap8Snow,
	kCmap8Water,
	kCmap8Shadow,
};

// The index of the cube colour with levels r, g, b (each 0 to 5).
constexpr uint8 color_cube_index(uint8 r, uint8 g, uint8 b)
{
	return uint8(kColorCubeFirst + 36 * r + 6 * g + b);
}

// The colour of an index as a B_RGBA32 pixel word, 0xAARRGGBB with straight alpha: opaque for
// every index but B_TRANSPARENT_MAGIC_CMAP8, which is fully transparent black.
uint32 color_map_pixel(uint8 index);

// The index whose colour lies nearest to the given one (a weighted distance that follows the
// eye's greater sensitivity to green); B_TRANSPARENT_MAGIC_CMAP8 when alpha is below half.
uint8 color_map_index(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);

// Writes count B_RGBA32 pixel words for count indices; the two buffers must not overlap.
void color_map_expand(const uint8* indices, size_t count, uint32* pixels);

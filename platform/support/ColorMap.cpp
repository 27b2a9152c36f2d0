/*
 * Builds the 256-entry map at compile time and converts both ways: an index to a pixel by table
 * lookup, a colour to an index by scanning the map for the smallest weighted distance. The table
 * is constant, so the functions share no mutable state.
 */
#include "support/ColorMap.h"

#include <array>

namespace {

struct map_rgb {
	uint8 red, green, blue;
};

// Steps of the colour cube and of the grey ramp.
constexpr uint8 kCubeLevelStep = 51;
constexpr uint8 kGreyRampStart = 8;
constexpr uint8 kGreyRampStep = 10;
constexpr uint32 kOpaque = 0xff000000u;

// Chosen for skies, landscapes, wooden frames and shadows, which the cube's steps of 51 band.
constexpr map_rgb kNamedColors[] = {
	{110, 170, 230},  // sky
	{60, 120, 200},   // deep sky
	{235, 240, 245},  // cloud
	{255, 210, 60},   // sun
	{255, 160, 40},   // sun glow
	{90, 170, 70},    // grass
	{50, 120, 50},    // dark grass
	{140, 100, 60},   // earth
	{160, 100, 45},   // wood
	{95, 55, 25},     // dark wood
	{210, 160, 95},   // light wood
	{130, 130, 140},  // stone
	{245, 248, 252},  // snow
	{40, 110, 170},   // water
	{30, 30, 40},     // shadow
};
// 240 + 15 colours = 255: a colour added or removed stops the build. Order is not checked here and
// must follow named_cmap8_color.
static_assert(kNamedColorFirst + std::size(kNamedColors) == B_TRANSPARENT_MAGIC_CMAP8);

constexpr std::array<map_rgb, kColorMapSize> MakeMap()
{
	std::array<map_rgb, kColorMapSize> map{};
	for (uint8 r = 0; r < 6; r++)
		for (uint8 g = 0; g < 6; g++)
			for (uint8 b = 0; b < 6; b++)
				map[color_cube_index(r, g, b)] = {uint8(r * kCubeLevelStep), uint8(g * kCubeLevelStep),
					uint8(b * kCubeLevelStep)};
	for (int i = kGreyRampFirst; i < kNamedColorFirst; i++) {
		// Index 216 gives 8 and index 239 gives 8 + 23 * 10 = 238.
		uint8 level = uint8(kGreyRampStart + (i - kGreyRampFirst) * kGreyRampStep);
		map[i] = {level, level, level};
	}
	for (size_t i = 0; i < std::size(kNamedColors); i++)
		map[kNamedColorFirst + i] = kNamedColors[i];
	map[B_TRANSPARENT_MAGIC_CMAP8] = {0, 0, 0};
	return map;
}

constexpr std::array<map_rgb, kColorMapSize> kMap = MakeMap();

int32 Distance(const map_rgb& c, uint8 red, uint8 green, uint8 blue)
{
	int32 dr = int32(c.red) - red, dg = int32(c.green) - green, db = int32(c.blue) - blue;
	// Squared, with no root, since only the order matters; the largest value, 9 * 255 * 255 =
	// 585225, fits an int32.
	return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

}  // namespace

uint32 color_map_pixel(uint8 index)
{
	if (index == B_TRANSPARENT_MAGIC_CMAP8)
		return 0;
	const map_rgb& c = kMap[index];
	return kOpaque | (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
}

uint8 color_map_index(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	if (alpha < 128)
		return B_TRANSPARENT_MAGIC_CMAP8;
	uint8 best = 0;
	int32 bestDistance = INT32_MAX;
	// The transparent entry is left out, or its stored black could match an opaque colour. With
	// the strict comparison below, the lowest index wins a tie.
	for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
		int32 d = Distance(kMap[i], red, green, blue);
		if (d < bestDistance) {
			best = uint8(i);
			bestDistance = d;
		}
	}
	return best;
}

void color_map_expand(const uint8* indices, size_t count, uint32* pixels)
{
	for (size_t i = 0; i < count; i++)
		pixels[i] = color_map_pixel(indices[i]);
}

// The resource table built into the viewer, and the colour map its icons are drawn against.
#include "resources/AppResources.h"
#include "support/ColorMap.h"
#include "support/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the viewer's resource table and the conversions between 8-bit colour indices and 32-bit
// pixels that its icons rely on. The icon test turns each picture into pixels with Expand and
// judges ground and drawing by the top byte, the alpha. The colour map tests go both ways, from
// index to pixel and from colour to nearest index, with a round trip over the opaque indices. No
// test relies on another having run: the icon test takes its table straight from
// glimmerpix_resources.
constexpr int32 kLargeIconSide = 32;
constexpr int32 kMiniIconSide = 16;

// An icon holds one index byte a pixel, so side * side bytes must be readable: 1024 for side 32,
// 256 for side 16.
std::vector<uint32> Expand(const uint8* icon, int32 side)
{
	std::vector<uint32> pixels(side * side);
	color_map_expand(icon, pixels.size(), pixels.data());
	return pixels;
}

TEST(AppResources, DescribeTheViewer)
{
	set_app_resources(glimmerpix_resources());
	const app_resource_table* table = current_app_resources();
	ASSERT_NE(table, nullptr);
	EXPECT_STREQ(table->signature, "application/x.vnd.QEL-Glimmerpix");
	EXPECT_STREQ(table->type, "application/x-vnd.Be-elfexecutable");
	EXPECT_EQ(table->flags, B_SINGLE_LAUNCH);

	std::vector<std::string> types;
	// The list ends with a null pointer.
	for (const char* const* t = table->file_types; *t != nullptr; t++)
		types.push_back(*t);
	EXPECT_EQ(types, (std::vector<std::string>{"image", "application/x-vnd.Be-directory"}));

	const app_version_info& v = table->version;
	EXPECT_EQ((std::vector<uint32>{v.major, v.middle, v.minor, v.variety, v.internal}),
		(std::vector<uint32>{0, 0, 1, 3, 5}));
	EXPECT_STREQ(v.short_info, "Image browser");
	EXPECT_STREQ(v.long_info,
		"If you fell like viewing pictures in a folder, then you could use Glimmerpix.");
}

// Each icon is a picture on a see-through ground: transparent corners, an opaque middle, and
// enough colours to be a drawing rather than a filled square.
TEST(AppResources, IconsArePicturesOnTransparentGround)
{
	const app_resource_table* table = glimmerpix_resources();
	ASSERT_NE(table, nullptr);
	struct {
		const uint8* icon;
		int32 side;
	} icons[] = {{table->large_icon, kLargeIconSide}, {table->mini_icon, kMiniIconSide}};
	for (const auto& [icon, side] : icons) {
		SCOPED_TRACE(side);
		ASSERT_NE(icon, nullptr);
		std::vector<uint32> pixels = Expand(icon, side);
		EXPECT_EQ(pixels[0] >> 24, 0u) << "top left corner";
		EXPECT_EQ(pixels[side - 1] >> 24, 0u) << "top right corner";
		// For side 32 this is 512 + 16 = 528, row 16 and column 16.
		EXPECT_EQ(pixels[side * side / 2 + side / 2] >> 24, 0xffu) << "middle";
		// The see-through index of the corners counts as one of the six.
		std::set<uint8> indices(icon, icon + side * side);
		EXPECT_GE(indices.size(), 6u);
	}
}

TEST(ColorMap, EveryOpaqueIndexIsItsOwnNearestColour)
{
	for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
		uint32 pixel = color_map_pixel(uint8(i));
		ASSERT_EQ(pixel >> 24, 0xffu) << "index " << i;
		// This also proves the opaque colours distinct: of two equal ones, one would come back as
		// the other's index.
		EXPECT_EQ(color_map_index(uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel)), i)
			<< "index " << i << " colour 0x" << std::hex << pixel;
	}
}

TEST(ColorMap, LayoutAndTransparency)
{
	// The cube's levels are 51 apart, so (1, 2, 3) gives 51, 102, 153, or 0x336699.
	struct {
		uint8 index;
		uint32 pixel;
	} cases[] = {
		{color_cube_index(0, 0, 0), 0xff000000u},
		{color_cube_index(5, 5, 5), 0xffffffffu},
		{color_cube_index(5, 0, 0), 0xffff0000u},
		{color_cube_index(1, 2, 3), 0xff336699u},
		{kGreyRampFirst, 0xff080808u},
		{kNamedColorFirst - 1, 0xffeeeeeeu},
		{B_TRANSPARENT_MAGIC_CMAP8, 0x00000000u},
	};
	for (const auto& [index, pixel] : cases)
		EXPECT_EQ(color_map_pixel(index), pixel) << "index " << int(index);

	// Alpha 127 is the last to count as transparent, 128 the first as opaque.
	EXPECT_EQ(color_map_index(200, 10, 10, 127), B_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(color_map_index(255, 0, 0, 128), color_cube_index(5, 0, 0));
	// A colour between the cube's steps goes to the nearer grey of the ramp, not to a cube grey.
	EXPECT_EQ(color_map_index(120, 121, 119), kGreyRampFirst + 11);
}

TEST(ColorMap, ExpandWritesOnePixelAnIndex)
{
	const uint8 indices[] = {color_cube_index(0, 5, 0), B_TRANSPARENT_MAGIC_CMAP8, kCmap8Sun};
	// The ones show a pixel left unwritten, even a transparent one, which must become 0; the
	// fourth value guards the end.
	uint32 pixels[4] = {1, 1, 1, 0xdeadbeef};
	color_map_expand(indices, 3, pixels);
	EXPECT_EQ(pixels[0], 0xff00ff00u);
	EXPECT_EQ(pixels[1], 0u);
	EXPECT_EQ(pixels[2], color_map_pixel(kCmap8Sun));
	EXPECT_EQ(pixels[3], 0xdeadbeefu) << "wrote past the count";
}

}  // namespace

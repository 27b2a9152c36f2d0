// The bitmap decoder on small files written here: runs and their escapes, packed pixels and
// their masks, palettes that run short, truncated files, embedded PNG, and headers that claim
// more than the file holds. When the corpus is present, the bitmap suite's pictures stored in
// different layouts must decode to the same pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "Manifest.h"
#include "translation/TranslationUtils.h"

namespace {

// Pixels are written 0xAARRGGBB, rows from the top.
using Pixels = std::vector<uint32_t>;

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kRed = 0xffff0000;
constexpr uint32_t kGreen = 0xff00ff00;
constexpr uint32_t kBlue = 0xff0000ff;
constexpr uint32_t kWhite = 0xffffffff;

enum Coding : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kRle24 = 4, kPng = 5 };

struct BmpFile {
	uint32_t headerSize = 40;
	int32_t width = 0, height = 0;  // negative height: top-down
	uint16_t bpp = 8;
	uint32_t coding = kRgb;
	std::vector<uint32_t> masks;    // written after a 40-byte header, or inside a longer one
	std::vector<uint32_t> palette;  // 0xRRGGBB entries
	uint32_t colorsUsed = 0;
	Bytes pixels;
};

void put(Bytes& b, uint32_t v, int bytes)
{
	for (int i = 0; i < bytes; i++)
		b.push_back(uint8_t(v >> (8 * i)));
}

Bytes build(const BmpFile& f)
{
	bool core = f.headerSize == 12;
	Bytes info;
	put(info, f.headerSize, 4);
	if (core) {
		put(info, uint32_t(f.width), 2);
		put(info, uint32_t(f.height), 2);
		put(info, 1, 2);
		put(info, f.bpp, 2);
	} else {
		put(info, uint32_t(f.width), 4);
		put(info, uint32_t(f.height), 4);
		put(info, 1, 2);
		put(info, f.bpp, 2);
		put(info, f.coding, 4);
		put(info, uint32_t(f.pixels.size()), 4);
		put(info, 2835, 4);
		put(info, 2835, 4);
		put(info, f.colorsUsed, 4);
		put(info, 0, 4);
	}
	for (uint32_t m : f.masks)
		put(info, m, 4);
	if (info.size() < f.headerSize)
		info.resize(f.headerSize, 0);
	for (uint32_t c : f.palette)
		put(info, c, core ? 3 : 4);
	Bytes b = {'B', 'M'};
	uint32_t offset = uint32_t(14 + info.size());
	put(b, uint32_t(offset + f.pixels.size()), 4);
	put(b, 0, 4);
	put(b, offset, 4);
	b.insert(b.end(), info.begin(), info.end());
	b.insert(b.end(), f.pixels.begin(), f.pixels.end());
	return b;
}

uint32_t pixel(const BBitmap& bitmap, int x, int y)
{
	uint32_t v;
	memcpy(&v, static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow()) + size_t(x) * 4, 4);
	return v;  // B, G, R, A bytes: 0xAARRGGBB on a little-endian machine
}

void expect_pixels(const Bytes& bytes, int width, int height, bool alpha, const Pixels& want, const char* what)
{
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(bytes.data(), bytes.size()));
	ASSERT_TRUE(bitmap) << what;
	ASSERT_EQ(bitmap->Width(), width) << what;
	ASSERT_EQ(bitmap->Height(), height) << what;
	EXPECT_EQ(bitmap->ColorSpace(), alpha ? B_RGBA32 : B_RGB32) << what;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			EXPECT_EQ(pixel(*bitmap, x, y), want[size_t(y) * size_t(width) + size_t(x)])
				<< what << " at (" << x << ", " << y << ")";
		}
	}
}

struct Case {
	const char* name;
	BmpFile file;
	bool alpha;
	Pixels want;
};

class BmpCase : public testing::TestWithParam<Case> {};

TEST_P(BmpCase, DecodesToTheExpectedPixels)
{
	const Case& c = GetParam();
	expect_pixels(build(c.file), c.file.width, std::abs(c.file.height), c.alpha, c.want, c.name);
}

const std::vector<uint32_t> kPalette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0xffffff};

// Rows are stored bottom-up unless the height is negative; the first stored row of a 4 x 3
// bottom-up picture is the bottom one.
const Case kCases[] = {
	{"rle8_escapes",
		{.width = 4, .height = 3, .coding = kRle8, .palette = kPalette,
			.pixels = {
				2, 1, 0, 2, 1, 0, 1, 4, 0, 0,  // bottom: red red, jump one right, one white
				9, 2, 0, 0,                    // middle: nine greens, cut at the row's end
				0, 2, 0, 5,                    // a jump far past the last row ends the picture
			}},
		true,
		{kClear, kClear, kClear, kClear, kGreen, kGreen, kGreen, kGreen, kRed, kRed, kClear, kWhite}},
	{"rle8_top_down_full",
		{.width = 3, .height = -2, .coding = kRle8, .palette = kPalette,
			.pixels = {3, 3, 0, 0, 0, 3, 1, 2, 4, 0, 0, 1}},  // a run, a padded absolute stretch
		false, {kBlue, kBlue, kBlue, kRed, kGreen, kWhite}},
	{"rle4_nibbles_and_end_of_picture",
		{.width = 5, .height = 2, .bpp = 4, .coding = kRle4, .palette = kPalette,
			.pixels = {5, 0x12, 0, 0, 0, 3, 0x34, 0x10, 0, 1}},
		true, {kBlue, kWhite, kRed, kClear, kClear, kRed, kGreen, kRed, kGreen, kRed}},
	{"rle24_runs",
		{.headerSize = 64, .width = 3, .height = 2, .bpp = 24, .coding = kRle24,
			.pixels = {0, 3, 0, 0xff, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0,  // green red white, padded
				2, 0xff, 0, 0, 0, 1}},  // two blues, and the picture ends
		true, {kBlue, kBlue, kClear, kGreen, kRed, kWhite}},
	{"rgb565_bitfields",
		{.width = 2, .height = 1, .bpp = 16, .coding = kBitfields, .masks = {0xf800, 0x07e0, 0x001f},
			.pixels = {0x00, 0xf8, 0xe0, 0x07}},
		false, {kRed, kGreen}},
	{"rgb555_default",
		{.width = 2, .height = 1, .bpp = 16, .pixels = {0x1f, 0x00, 0xff, 0xff}},  // top bit unused
		false, {kBlue, kWhite}},
	{"argb32_with_alpha",
		{.headerSize = 56, .width = 2, .height = 1, .bpp = 32, .coding = kBitfields,
			.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000},
			.pixels = {0, 0, 0xff, 0x80, 0xff, 0, 0, 0x00}},
		true, {0x80ff0000, 0x000000ff}},
	{"xrgb32_alpha_all_zero_is_opaque",
		{.width = 2, .height = 1, .bpp = 32, .pixels = {0, 0, 0xff, 0, 0, 0xff, 0, 0}},
		false, {kRed, kGreen}},
	{"short_palette_shows_black",
		{.width = 3, .height = 1, .palette = {0xff0000, 0x00ff00}, .colorsUsed = 2, .pixels = {1, 7, 0, 0}},
		false, {kGreen, kBlack, kRed}},
	{"core_header_three_byte_palette",
		{.headerSize = 12, .width = 9, .height = 1, .bpp = 1, .palette = {0x0000ff, 0xffffff},
			.pixels = {0xa5, 0x80, 0, 0}},
		false, {kWhite, kBlue, kWhite, kBlue, kBlue, kWhite, kBlue, kWhite, kWhite}},
	{"truncated_rows_are_clear",
		{.width = 2, .height = 3, .bpp = 24, .pixels = {0, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0xff, 0}},
		true, {kClear, kClear, kClear, kClear, kRed, kBlue}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, BmpCase, testing::ValuesIn(kCases),
	[](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Bmp, AnEmbeddedPngIsDecodedAsThePng)
{
	Bytes png = MakePng(true);
	BmpFile f{.headerSize = 124, .width = kFixtureWidth, .height = kFixtureHeight, .bpp = 0, .coding = kPng,
		.pixels = png};
	Bytes bmp = build(f);
	std::unique_ptr<BBitmap> fromBmp(BTranslationUtils::GetBitmap(bmp.data(), bmp.size()));
	std::unique_ptr<BBitmap> fromPng(BTranslationUtils::GetBitmap(png.data(), png.size()));
	ASSERT_TRUE(fromBmp);
	ASSERT_TRUE(fromPng);
	EXPECT_EQ(fromBmp->ColorSpace(), B_RGBA32);
	ASSERT_EQ(fromBmp->Length(), fromPng->Length());
	EXPECT_EQ(memcmp(fromBmp->Bits(), fromPng->Bits(), fromPng->Length()), 0);
}

TEST(Bmp, HeadersThatContradictTheFileAreRefused)
{
	const std::pair<const char*, BmpFile> files[] = {
		// 256 megapixels from a 16-byte run stream: refused before a bitmap is allocated.
		{"huge from little", {.width = 16384, .height = 16384, .coding = kRle8, .palette = kPalette,
			.pixels = {255, 1, 255, 1, 255, 1, 255, 1, 255, 1, 255, 1, 0, 0, 0, 1}}},
		{"depth 7", {.width = 1, .height = 1, .bpp = 7, .pixels = {0, 0, 0, 0}}},
		{"overlapping masks", {.width = 1, .height = 1, .bpp = 16, .coding = kBitfields,
			.masks = {0xf800, 0x0fe0, 0x001f}, .pixels = {0, 0, 0, 0}}},
		{"no width", {.width = 0, .height = 1, .bpp = 24, .pixels = {0, 0, 0, 0}}},
		{"runs of the wrong depth", {.width = 1, .height = 1, .bpp = 24, .coding = kRle8, .pixels = {1, 0, 0, 1}}},
		{"no pixels at all", {.width = 4, .height = 4, .bpp = 24}},
		{"embedded neither JPEG nor PNG", {.width = 4, .height = 4, .bpp = 0, .coding = kPng, .pixels = Bytes(64, 7)}},
	};
	for (const auto& [what, f] : files) {
		Bytes bytes = build(f);
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(bytes.data(), bytes.size()));
		EXPECT_FALSE(bitmap) << what;
	}
	Bytes offsetPastEnd = build({.width = 1, .height = 1, .bpp = 24, .pixels = {0, 0, 0, 0}});
	offsetPastEnd[10] = 0xf0;
	EXPECT_FALSE(BTranslationUtils::GetBitmap(offsetPastEnd.data(), offsetPastEnd.size()));
}

// Our decode of a file as 32-bit words; empty when it is refused.
std::vector<uint32_t> decode_words(const std::string& path, int* width, int* height)
{
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
	if (!bitmap)
		return {};
	*width = bitmap->Width();
	*height = bitmap->Height();
	std::vector<uint32_t> words;
	for (int y = 0; y < *height; y++)
		for (int x = 0; x < *width; x++)
			words.push_back(pixel(*bitmap, x, y));
	return words;
}

TEST(Bmp, OnePictureInManyLayoutsDecodesAlike)
{
	std::string dir = CorpusDir();
	if (dir.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	// Each group: the first file, then files holding the same picture another way.
	const std::vector<std::vector<const char*>> groups = {
		{"pillow/bmpsuite-g/pal8.bmp", "pillow/bmpsuite-g/pal8-0.bmp", "pillow/bmpsuite-g/pal8os2.bmp",
			"pillow/bmpsuite-g/pal8rle.bmp", "pillow/bmpsuite-g/pal8topdown.bmp", "pillow/bmpsuite-g/pal8v5.bmp",
			"pillow/bmpsuite-q/pal8os2v2.bmp", "image-rs/bmp/pal8os2sp.bmp", "image-rs/bmp/pal8os2-hs.bmp",
			"image-rs/bmp/pal8v4.bmp", "image-rs/bmp/rgb24rle24.bmp"},
		{"pillow/bmpsuite-g/rgb24.bmp", "pillow/bmpsuite-g/rgb32bf.bmp", "pillow/bmpsuite-q/rgb32bf-xbgr.bmp",
			"pillow/bmpsuite-q/rgb32h52.bmp", "image-rs/bmp/rgb32.bmp"},
		{"pillow/bmpsuite-g/pal4.bmp", "image-rs/bmp/pal4rle.bmp"},
		{"pillow/bmpsuite-g/pal1.bmp", "pillow/bmpsuite-g/pal1wb.bmp"},
		{"image-rs/bmp/rgba32.bmp", "pillow/bmpsuite-q/rgba32h56.bmp"},
		{"image-rs/bmp/Info_R8_G8_B8_Top_Down.bmp",
			"image-rs/bmp/Info_4_Bit_Top_Down.bmp", "image-rs/bmp/Info_8_Bit_Top_Down.bmp",
			"image-rs/bmp/Info_A8_R8_G8_B8_Top_Down.bmp", "image-rs/bmp/Info_X1_R5_G5_B5_Top_Down.bmp",
			"image-rs/bmp/V3_A1_R5_G5_B5_Top_Down.bmp", "image-rs/bmp/V3_A4_R4_G4_B4_Top_Down.bmp",
			"image-rs/bmp/V3_R5_G6_B5_Top_Down.bmp", "image-rs/bmp/V3_X4_R4_G4_B4_Top_Down.bmp",
			"image-rs/bmp/V3_X8_R8_G8_B8_Top_Down.bmp"},
	};
	for (const auto& group : groups) {
		int w0 = 0, h0 = 0;
		std::vector<uint32_t> first = decode_words(dir + "/" + group[0], &w0, &h0);
		ASSERT_FALSE(first.empty()) << group[0];
		for (size_t i = 1; i < group.size(); i++) {
			int w = 0, h = 0;
			std::vector<uint32_t> other = decode_words(dir + "/" + group[i], &w, &h);
			EXPECT_TRUE(w == w0 && h == h0 && other == first) << group[i] << " differs from " << group[0];
		}
	}
}

}  // namespace

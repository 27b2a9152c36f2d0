// Each translator reads a small picture made in code: the right size, colour space and pixels,
// chosen by content whatever the file is called.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "testing/TempFolder.h"
#include "translation/TranslationUtils.h"
#include "translation/TranslatorRoster.h"

namespace {

// Lossy coders (JPEG, HEVC, AV1) keep flat colours within a few steps of the original.
constexpr int kLossless = 1;
constexpr int kLossy = 24;

// `alpha` picks the expected colour space and, when false, demands alpha 255 in every pixel;
// `tolerance` is the largest difference accepted per channel.
struct Case {
	const char* name;
	std::function<Bytes()> make;
	bool alpha;
	int tolerance;
};

const Case kCases[] = {
	{"png", [] { return MakePng(false); }, false, kLossless},
	{"png_alpha", [] { return MakePng(true); }, true, kLossless},
	{"png_interlaced", [] { return MakePng(true, {}, true); }, true, kLossless},
	{"jpeg", [] { return MakeJpeg(); }, false, kLossy},
	{"gif", MakeGif, true, kLossless},
	{"webp", [] { return MakeWebP(false); }, false, kLossless},
	{"webp_alpha", [] { return MakeWebP(true); }, true, kLossless},
	{"tiff", [] { return MakeTiff(1); }, false, kLossless},
	{"heic", [] { return MakeHeif(false); }, false, kLossy},
	{"avif", [] { return MakeHeif(true); }, false, kLossy},
	{"jxl", [] { return MakeJxl(false); }, false, kLossless},
	{"jxl_alpha", [] { return MakeJxl(true); }, true, kLossless},
	{"svg", MakeSvg, true, kLossless},
	{"bmp", MakeBmp, false, kLossless},
	{"tga", MakeTga, true, kLossless},
	{"ppm", MakePpm, false, kLossless},
	{"xpm", MakeXpm, false, kLossless},
};

// Pixels lie in memory as blue, green, red, alpha, so the bytes are reordered into Rgba. Rows are
// stepped by BytesPerRow, not width times 4, as a row may be padded. There is no range check: x
// and y must lie inside the bitmap.
Rgba pixel_at(const BBitmap& bitmap, int x, int y)
{
	const uint8_t* p = static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow()) + size_t(x) * 4;
	return {p[2], p[1], p[0], p[3]};
}

// Compares the centre of each quadrant, where lossy coders are exact enough.
void expect_quadrants(const BBitmap& bitmap, const Rgba expected[4], int tolerance, const char* what)
{
	int w = bitmap.Width(), h = bitmap.Height();
	// Quadrants are numbered as in `expected`: q % 2 picks the column and q / 2 the row, so q = 2
	// is bottom left. In a bitmap 64 wide the columns sampled are 16 and 48, far from the edges
	// where colours blend.
	int xs[2] = {w / 4, w * 3 / 4}, ys[2] = {h / 4, h * 3 / 4};
	for (int q = 0; q < 4; q++) {
		Rgba got = pixel_at(bitmap, xs[q % 2], ys[q / 2]);
		Rgba want = expected[q];
		EXPECT_LE(abs(got.a - want.a), tolerance) << what << " quadrant " << q;
		// Under full transparency the colour is invisible and a format may store anything there,
		// so only alpha is compared.
		if (want.a == 0)
			continue;
		EXPECT_LE(abs(got.r - want.r), tolerance) << what << " quadrant " << q << " red";
		EXPECT_LE(abs(got.g - want.g), tolerance) << what << " quadrant " << q << " green";
		EXPECT_LE(abs(got.b - want.b), tolerance) << what << " quadrant " << q << " blue";
	}
}

class TranslatorCase : public testing::TestWithParam<Case> {};

TEST_P(TranslatorCase, ReadsTheFixture)
{
	const Case& c = GetParam();
	Bytes bytes = c.make();
	if (bytes.empty())
		GTEST_SKIP() << c.name << ": no encoder here to make the fixture: skipped";
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(bytes.data(), bytes.size()));
	ASSERT_TRUE(bitmap) << c.name;
	// BRect edges are inclusive, hence the minus one on both sides.
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, kFixtureWidth - 1, kFixtureHeight - 1));
	EXPECT_EQ(bitmap->ColorSpace(), c.alpha ? B_RGBA32 : B_RGB32);
	// The SVG fixture draws no transparency, though SVG pictures are always B_RGBA32.
	bool alphaQuadrant = c.alpha && std::string(c.name) != "svg";
	Rgba expected[4];
	// Each quadrant's expected colour is taken from the fixture's outermost corner, such as
	// (kFixtureWidth - 1, 0) for q = 1, and compared with the decoded quadrant's centre.
	for (int q = 0; q < 4; q++)
		expected[q] = FixturePixel(q % 2 ? kFixtureWidth - 1 : 0, q / 2 ? kFixtureHeight - 1 : 0, alphaQuadrant);
	expect_quadrants(*bitmap, expected, c.tolerance, c.name);
	if (!c.alpha) {
		// Opacity is checked over the whole picture, as a stray transparent pixel could lie
		// outside the four points sampled above.
		for (int32 y = 0; y < bitmap->Height(); y++)
			for (int32 x = 0; x < bitmap->Width(); x++)
				ASSERT_EQ(pixel_at(*bitmap, x, y).a, 255) << c.name << " opaque pixels have alpha 255";
	}

	// The same bytes under a name that says something else, read from a file.
	gptest::TempFolder dir("translator");
	std::string path = WriteFile(dir.Path(), "not-a-picture.txt", bytes);
	std::unique_ptr<BBitmap> fromFile(BTranslationUtils::GetBitmapFile(path.c_str()));
	ASSERT_TRUE(fromFile) << c.name << " read from a file";
	// No tolerance here, even for lossy formats: both bitmaps are decoded from the same bytes, so
	// they must agree exactly.
	EXPECT_EQ(memcmp(fromFile->Bits(), bitmap->Bits(), bitmap->Length()), 0);
}

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and no duplicates.
INSTANTIATE_TEST_SUITE_P(Formats, TranslatorCase, testing::ValuesIn(kCases),
	[](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Stored quadrant colours (red, green, blue, white from top left) and where an orientation
// puts them, upright: top left, top right, bottom left, bottom right.
const Rgba R = {255, 0, 0, 255}, G = {0, 255, 0, 255}, B = {0, 0, 255, 255}, W = {255, 255, 255, 255};
// Indexed by Exif orientation, 1 to 8; row 0 only fills the gap. Orientation 6, for example, is
// shown by a quarter turn clockwise: the stored rows R G and B W become B R and W G, which is row
// 6.
const Rgba kUpright[9][4] = {
	{}, {R, G, B, W}, {G, R, W, B}, {W, B, G, R}, {B, W, R, G}, {R, B, G, W}, {B, R, W, G}, {W, G, B, R},
	{G, W, R, B},
};

// `orientation` is the one the result should show, which need not be the tag written in `bytes`.
// It indexes kUpright, so it must be 1 to 8.
void expect_upright(const Bytes& bytes, int orientation, int tolerance, const char* what)
{
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(bytes.data(), bytes.size()));
	ASSERT_TRUE(bitmap) << what << " orientation " << orientation;
	// Orientations 5 to 8 exchange rows and columns, so width and height trade places.
	bool swapped = orientation >= 5;
	EXPECT_EQ(bitmap->Width(), swapped ? kFixtureHeight : kFixtureWidth) << what << " " << orientation;
	EXPECT_EQ(bitmap->Height(), swapped ? kFixtureWidth : kFixtureHeight) << what << " " << orientation;
	std::string label = std::string(what) + " orientation " + std::to_string(orientation);
	expect_quadrants(*bitmap, kUpright[orientation], tolerance, label.c_str());
}

TEST(Orientation, EveryExifOrientationOfAJpegIsShownUpright)
{
	for (int orientation = 1; orientation <= 8; orientation++)
		expect_upright(MakeJpeg(orientation), orientation, kLossy, "jpeg");
}

TEST(Orientation, TiffTagAndPngExifAreApplied)
{
	// A half turn, which keeps the sides, and two orientations that swap them.
	for (int orientation : {3, 6, 7})
		expect_upright(MakeTiff(orientation), orientation, kLossless, "tiff");
	// Exif data declares its own byte order, so both orders are tried, each with a different
	// orientation.
	expect_upright(MakePng(false, MakeExif(8, false)), 8, kLossless, "png little-endian exif");
	expect_upright(MakePng(false, MakeExif(6, true)), 6, kLossless, "png big-endian exif");
}

TEST(Orientation, OutOfRangeTagsLeaveThePictureAsStored)
{
	// The values just below and just above the valid range, and the largest 16-bit one; all must
	// look like orientation 1.
	for (int orientation : {0, 9, 0xffff})
		expect_upright(MakeJpeg(orientation), 1, kLossy, "jpeg with a bad tag");
}

TEST(Roster, EveryTranslatorNamesAnImageType)
{
	// Searching backwards from position 0 can match only at the very start, which makes this a
	// prefix test.
	for (const TranslatorEntry& t : BTranslatorRoster::Default()->Entries())
		EXPECT_EQ(std::string(t.mimeType).rfind("image/", 0), 0u) << t.name;
}

}  // namespace

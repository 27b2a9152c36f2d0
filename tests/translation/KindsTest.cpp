// Valid files of the kinds cameras, scanners, phones, browsers and editors write that a
// translator once refused or sized wrongly, each made here in its smallest form: JPEGs that
// only libjpeg's own API reads, TIFF orientations and layouts beyond the RGBA reader, PNGs with
// ancillary chunks out of order or broken, GIFs without a colour table, icons whose directory
// disagrees with the picture, and SVGs in physical units, compressed or with one bad transform.
#include <gtest/gtest.h>

#include <jpeglib.h>
// Our own fixed-width names come from SupportDefs.h; libtiff's old ones stay out.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "testing/TempFolder.h"
#include "translation/TranslationUtils.h"
#include "translation/TranslatorRoster.h"

namespace {

// Outcome of one decode. A refused picture leaves `bitmap` null, the sizes at 0 and the reason in
// `result`, so callers check `bitmap` before they read a pixel.
struct Decoded {
	std::unique_ptr<BBitmap> bitmap;
	TranslatorResult result = TranslatorResult::kOk;
	int width = 0, height = 0;
};

Decoded decode(const Bytes& bytes)
{
	Decoded d;
	d.bitmap.reset(BTranslationUtils::GetBitmap(bytes.data(), bytes.size(), nullptr, &d.result));
	if (d.bitmap) {
		// Bounds hold the first and last pixel, so a 32-pixel row spans 0 to 31 and has an integer
		// width of 31; the 1 turns that back into a count.
		d.width = d.bitmap->Bounds().IntegerWidth() + 1;
		d.height = d.bitmap->Bounds().IntegerHeight() + 1;
	}
	return d;
}

// Counts on four bytes a pixel in the order blue, green, red, alpha, and swaps them into Rgba
// order. Rows are BytesPerRow apart, which may be more than four times the width. Nothing checks x
// and y here: callers compare the size first.
Rgba pixel_at(const BBitmap& bitmap, int x, int y)
{
	const uint8_t* p = static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow())
		+ size_t(x) * 4;
	return {p[2], p[1], p[0], p[3]};
}

// The tolerance holds for each channel by itself, not for their sum: with 40, a pixel may be 40
// off in red and 40 off in green and still pass.
bool near(Rgba a, Rgba b, int tolerance)
{
	if (a.a == 0 && b.a == 0)
		return true;  // a transparent pixel's colour does not show
	return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
		&& std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string describe(Rgba p)
{
	return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// The fixture's stored quadrants (FixturePixel) seen upright: the stored pixel shown at upright
// (x, y) for each EXIF orientation, the stored picture being width x height.
void stored_of(int orientation, int x, int y, int width, int height, int* sx, int* sy)
{
	// `width` and `height` are those of the stored picture, also for 5 to 8, where the upright one
	// has its sides swapped. For orientation 6 and a stored 32 x 16 picture, upright (0, 0) gives
	// sx = 0 and sy = 16 - 1 - 0 = 15: the stored bottom-left corner is shown at the top left.
	switch (orientation) {
		case 2: *sx = width - 1 - x; *sy = y; break;
		case 3: *sx = width - 1 - x; *sy = height - 1 - y; break;
		case 4: *sx = x; *sy = height - 1 - y; break;
		case 5: *sx = y; *sy = x; break;
		case 6: *sx = y; *sy = height - 1 - x; break;
		case 7: *sx = width - 1 - y; *sy = height - 1 - x; break;
		case 8: *sx = width - 1 - y; *sy = x; break;
		default: *sx = x; *sy = y; break;
	}
}

// Checks the size and the centre of each upright quadrant against `stored`, a colour for each
// stored pixel.
void expect_picture(const Bytes& bytes, int orientation, const std::function<Rgba(int, int)>& stored,
	int tolerance, const std::string& what)
{
	// The ASSERTs below leave only this function, so a refused or wrongly sized picture is
	// reported and the calling test goes on with its next case.
	Decoded d = decode(bytes);
	ASSERT_TRUE(d.bitmap) << what << ": refused (" << int(d.result) << ")";
	// Orientations 5 to 8 exchange rows and columns, so the upright picture is as wide as the
	// stored one is high.
	bool swap = orientation >= 5 && orientation <= 8;
	int w = swap ? kFixtureHeight : kFixtureWidth, h = swap ? kFixtureWidth : kFixtureHeight;
	ASSERT_EQ(d.width, w) << what;
	ASSERT_EQ(d.height, h) << what;
	// A quarter and three quarters along each side is the middle of a quadrant, 8 and 24 for a
	// side of 32. That is far from the edges between colours, where lossy compression and
	// subsampling mix them.
	for (int y : {h / 4, h * 3 / 4}) {
		for (int x : {w / 4, w * 3 / 4}) {
			int sx, sy;
			stored_of(orientation, x, y, kFixtureWidth, kFixtureHeight, &sx, &sy);
			Rgba want = stored(sx, sy), got = pixel_at(*d.bitmap, x, y);
			EXPECT_TRUE(near(got, want, tolerance))
				<< what << " at " << x << "," << y << ": " << describe(got) << ", not " << describe(want);
		}
	}
}

// Gives FixturePixel the two-argument form that expect_picture calls, with the transparent corner
// switched off.
Rgba opaque_fixture(int x, int y)
{
	return FixturePixel(x, y, false);
}

// --- JPEG ----------------------------------------------------------------------------------

struct JpegDestination {
	// Has to stay the first member: libjpeg is given the address of `base` alone, and the
	// callbacks cast that pointer back to the whole JpegDestination.
	jpeg_destination_mgr base;
	// Not owned: it points at make_jpeg's local result, which outlives the compressor.
	Bytes* out;
	unsigned char buffer[4096];
};

// Offers the whole buffer to libjpeg. It runs once when compression starts and again from
// jpeg_flush after the buffer has been emptied.
void jpeg_start(j_compress_ptr c)
{
	auto* d = reinterpret_cast<JpegDestination*>(c->dest);
	d->base.next_output_byte = d->buffer;
	d->base.free_in_buffer = sizeof d->buffer;
}

// Called when the buffer is full. All 4096 bytes are taken without a look at free_in_buffer, which
// libjpeg does not keep up to date at this call. Returning FALSE would suspend the compressor
// instead of letting it go on.
boolean jpeg_flush(j_compress_ptr c)
{
	auto* d = reinterpret_cast<JpegDestination*>(c->dest);
	d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
	jpeg_start(c);
	return TRUE;
}

// Saves the last, partly filled buffer: with 1000 bytes still free, the first 3096 are appended.
// Without it the end of the picture would be missing.
void jpeg_finish(j_compress_ptr c)
{
	auto* d = reinterpret_cast<JpegDestination*>(c->dest);
	d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->base.free_in_buffer));
}

// The fixture through libjpeg's own encoder, with the sampling factors given (h, v for each
// component); four components make CMYK (with libjpeg's Adobe marker).
Bytes make_jpeg(std::initializer_list<std::pair<int, int>> sampling)
{
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	// The error manager must be in place before jpeg_create_compress, which may already report
	// through it. The standard one ends the process on a fatal error, so a setup that libjpeg
	// rejects stops the test program rather than failing one case.
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	Bytes out;
	JpegDestination dest;
	dest.out = &out;
	dest.base.init_destination = jpeg_start;
	dest.base.empty_output_buffer = jpeg_flush;
	dest.base.term_destination = jpeg_finish;
	c.dest = &dest.base;
	// The number of factor pairs alone chooses the colour space, so three pairs give a colour
	// picture and four give CMYK.
	bool cmyk = sampling.size() == 4;
	c.image_width = kFixtureWidth;
	c.image_height = kFixtureHeight;
	c.input_components = cmyk ? 4 : 3;
	c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
	// Needs the input colour space set above, from which it picks the stored components, and it
	// resets the sampling factors. The loop that sets them therefore has to come after it.
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, 95, TRUE);
	int i = 0;
	// RGB input is stored as luma and two chroma components, in that order. Factors are relative
	// to the largest one: {1,1}, {2,2}, {2,2} keeps luma at half the resolution of the chroma, the
	// reverse of the usual layout.
	for (auto [h, v] : sampling) {
		c.comp_info[i].h_samp_factor = h;
		c.comp_info[i].v_samp_factor = v;
		i++;
	}
	jpeg_start_compress(&c, TRUE);
	// Room for four samples a pixel; an RGB row fills only the first three quarters, and libjpeg
	// reads as many as input_components says.
	Bytes row(size_t(kFixtureWidth) * 4);
	while (c.next_scanline < c.image_height) {
		int y = int(c.next_scanline);
		for (int x = 0; x < kFixtureWidth; x++) {
			Rgba p = FixturePixel(x, y, false);
			if (cmyk) {  // any four samples: only the size is checked
				row[size_t(x) * 4] = p.r;
				row[size_t(x) * 4 + 1] = p.g;
				row[size_t(x) * 4 + 2] = p.b;
				row[size_t(x) * 4 + 3] = 255;
			} else {
				row[size_t(x) * 3] = p.r;
				row[size_t(x) * 3 + 1] = p.g;
				row[size_t(x) * 3 + 2] = p.b;
			}
		}
		JSAMPROW rows[1] = {row.data()};
		jpeg_write_scanlines(&c, rows, 1);
	}
	// Writes the rest of the coded data and the end marker through jpeg_finish, so `out` is
	// complete only after this call.
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	return out;
}

// Inserts bytes right before the first marker after SOI that has the given code.
Bytes insert_before_marker(Bytes jpeg, uint8_t marker, const Bytes& bytes)
{
	// Starts at 2 to pass over the two SOI bytes. The search compares raw bytes and does not step
	// from segment to segment. If nothing matches, the test is marked as failed and the picture
	// comes back unchanged.
	for (size_t at = 2; at + 1 < jpeg.size(); at++) {
		if (jpeg[at] == 0xff && jpeg[at + 1] == marker) {
			jpeg.insert(jpeg.begin() + long(at), bytes.begin(), bytes.end());
			return jpeg;
		}
	}
	ADD_FAILURE() << "no marker " << int(marker);
	return jpeg;
}

// Sets the transform byte of the Adobe marker.
Bytes with_adobe_transform(Bytes jpeg, uint8_t transform)
{
	// Counted from the 0xff: two marker bytes, two length bytes, "Adobe" at 4 to 8, then a version
	// and two flag words of two bytes each, which puts the transform at 15. The loop bound keeps
	// that byte inside the data.
	for (size_t at = 2; at + 16 < jpeg.size(); at++) {
		if (jpeg[at] == 0xff && jpeg[at + 1] == 0xee && memcmp(&jpeg[at + 4], "Adobe", 5) == 0) {
			jpeg[at + 15] = transform;
			return jpeg;
		}
	}
	ADD_FAILURE() << "no Adobe marker";
	return jpeg;
}

// Largest difference allowed in a channel after lossy coding. The fixture's quadrant colours
// differ from one another by 255 in at least one channel, so a swapped quadrant still fails.
constexpr int kLossy = 40;

TEST(Kinds, JpegsThatOnlyLibjpegsOwnApiReads)
{
	// The stray bytes are placed by marker code. 0xe0 is the JFIF segment that libjpeg writes
	// first, so those bytes land right behind the start of image, while 0xdb (quantization tables)
	// and 0xc4 (Huffman tables) come later in the header. FF 00 is no marker, so a reader looking
	// for the next one has to pass over the pairs.
	const struct {
		const char* name;
		Bytes bytes;
		bool colours;  // CMYK is checked for its size only
	} cases[] = {
		{"subsampled luma 1x1, 2x2, 2x2", make_jpeg({{1, 1}, {2, 2}, {2, 2}}), true},
		{"2x2, 2x1, 1x2", make_jpeg({{2, 2}, {2, 1}, {1, 2}}), true},
		{"2x1, 1x2, 1x1", make_jpeg({{2, 1}, {1, 2}, {1, 1}}), true},
		{"CMYK 2x2, 1x1, 1x1, 2x2", make_jpeg({{2, 2}, {1, 1}, {1, 1}, {2, 2}}), false},
		{"CMYK, Adobe transform 7", with_adobe_transform(make_jpeg({{1, 1}, {1, 1}, {1, 1}, {1, 1}}), 7), false},
		{"stray bytes before the first marker", insert_before_marker(make_jpeg({{2, 2}, {1, 1}, {1, 1}}), 0xdb,
			{0x00, 0x12, 0x34}), true},
		{"stray bytes right after the start of image", insert_before_marker(make_jpeg({{2, 2}, {1, 1}, {1, 1}}),
			0xe0, {0x00, 0x00, 0x07}), true},
		{"FF 00 pairs inside the header", insert_before_marker(make_jpeg({{2, 2}, {1, 1}, {1, 1}}), 0xc4,
			{0xff, 0x00, 0xff, 0x00}), true},
	};
	for (const auto& c : cases) {
		if (c.colours) {
			expect_picture(c.bytes, 1, opaque_fixture, kLossy, c.name);
		} else {
			// Unlike expect_picture, this branch asserts in the test body, so a refused CMYK file
			// ends the whole test and the cases after it do not run.
			Decoded d = decode(c.bytes);
			ASSERT_TRUE(d.bitmap) << c.name;
			EXPECT_EQ(d.width, kFixtureWidth) << c.name;
			EXPECT_EQ(d.height, kFixtureHeight) << c.name;
		}
	}
}

TEST(Kinds, JpegsBrokenForLibjpegTooAreStillRefused)
{
	Bytes jpeg = make_jpeg({{1, 1}, {2, 2}, {2, 2}});
	// Thirty bytes hold the start of image, the 18-byte JFIF segment and the first ten bytes of
	// the quantization table, so the file stops inside a segment.
	Bytes headerOnly(jpeg.begin(), jpeg.begin() + 30);
	// Start of image followed at once by end of image: the markers are well formed, but there is
	// no picture between them.
	Bytes noFrame = {0xff, 0xd8, 0xff, 0xd9};
	for (const Bytes& bad : {headerOnly, noFrame}) {
		Decoded d = decode(bad);
		EXPECT_FALSE(d.bitmap);
		// The data begins like a JPEG, so the answer has to be kBroken and not a claim that the
		// format is unknown.
		EXPECT_EQ(d.result, TranslatorResult::kBroken);
	}
}

// --- TIFF ----------------------------------------------------------------------------------

// A TIFF written by libtiff, with the fields `setup` sets and the stored rows `row` gives.
Bytes make_tiff(const std::function<void(TIFF*)>& setup, const std::function<void(TIFF*)>& write)
{
	// The picture goes through a real file because TIFFOpen writes to a path. The folder object
	// has to live until the bytes have been read back.
	gptest::TempFolder dir("kinds-tiff");
	std::string path = dir / "a.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	if (tif == nullptr) {
		ADD_FAILURE() << "cannot write " << path;
		return {};
	}
	// Fields come before data: libtiff fixes the layout when the first row or tile is written.
	setup(tif);
	write(tif);
	// Closing writes out the last strip and the directory, so reading the file any earlier would
	// give an incomplete TIFF.
	TIFFClose(tif);
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Bilevel: black where the fixture is red (its top-left quadrant), white elsewhere.
Rgba bilevel_pixel(int x, int y)
{
	Rgba p = FixturePixel(x, y, false);
	// Red and white both have a red channel of 255; the test for no green keeps the white quadrant
	// out.
	bool black = p.r == 255 && p.g == 0;
	return black ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
}

void bilevel_fields(TIFF* tif, int orientation, uint16_t compression)
{
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFixtureHeight);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
	// With this photometric a 0 bit is white and a 1 bit black, which is what bilevel_row writes
	// and why zeroed padding in a tile is white.
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
	// Only the tag changes. The rows are written in the same stored order for all orientations,
	// and turning the picture is left to the reader.
	TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
}

// Row y of the bilevel picture, white is zero.
Bytes bilevel_row(int y, int width)
{
	// Eight pixels to a byte, rounded up, with the leftmost pixel in the highest bit. For x = 10
	// the loop sets 0x80 >> 2 = 0x20 in byte 1.
	Bytes row(size_t((width + 7) / 8), 0);
	for (int x = 0; x < kFixtureWidth; x++) {
		if (bilevel_pixel(x, y).r == 0)
			row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
	}
	return row;
}

Bytes bilevel_strips(int orientation, uint16_t compression)
{
	return make_tiff(
		[&](TIFF* tif) {
			bilevel_fields(tif, orientation, compression);
			TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFixtureHeight);
		},
		[](TIFF* tif) {
			for (int y = 0; y < kFixtureHeight; y++)
				TIFFWriteScanline(tif, bilevel_row(y, kFixtureWidth).data(), uint32_t(y), 0);
		});
}

// TIFF wants tile sides that are multiples of 16, so this is the smallest tile possible.
constexpr int kTile = 16;

Bytes bilevel_tiles(int orientation, uint16_t compression)
{
	return make_tiff(
		[&](TIFF* tif) {
			bilevel_fields(tif, orientation, compression);
			TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
			TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
		},
		[](TIFF* tif) {
			for (int ty = 0; ty < kFixtureHeight; ty += kTile) {
				for (int tx = 0; tx < kFixtureWidth; tx += kTile) {
					// 16 / 8 * 16 = 32 bytes, all white to begin with; rows below the bottom of
					// the picture stay that way.
					Bytes tile(size_t(kTile / 8 * kTile), 0);
					for (int y = 0; y < kTile && ty + y < kFixtureHeight; y++) {
						Bytes row = bilevel_row(ty + y, kFixtureWidth);
						// A tile row is two bytes, and tx is a multiple of 16, so the copy starts
						// on a byte boundary and no bits need shifting. The copy takes the full
						// tile width, which counts on a fixture width that is a multiple of 16.
						memcpy(&tile[size_t(y * kTile / 8)], &row[size_t(tx / 8)], kTile / 8);
					}
					TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
				}
			}
		});
}

// Grey floating-point samples, which libtiff's RGBA reader refuses: read sample by sample.
Rgba float_grey_pixel(int x, int y)
{
	Rgba p = FixturePixel(x, y, false);
	// White is tested first because it also has full red and full green. The quadrants become four
	// distinct greys: white 255, red 0, green 128, blue 64, so that a wrong turn shows.
	uint8_t v = p.r == 255 && p.g == 255 ? 255 : p.r == 255 ? 0 : p.g == 255 ? 128 : 64;
	return {v, v, v, 255};
}

// Writes the stored rows that `row` fills (`bytes` bytes each) as one strip or as 16 x 16 tiles.
void write_rows(TIFF* tif, bool tiled, size_t bytesPerPixel, const std::function<void(int, uint8_t*)>& row)
{
	// The whole picture is built first, so that strips and tiles are cut from the same bytes and
	// differ in layout only.
	std::vector<uint8_t> rows(size_t(kFixtureHeight) * kFixtureWidth * bytesPerPixel);
	for (int y = 0; y < kFixtureHeight; y++)
		row(y, &rows[size_t(y) * kFixtureWidth * bytesPerPixel]);
	if (!tiled) {
		for (int y = 0; y < kFixtureHeight; y++)
			TIFFWriteScanline(tif, &rows[size_t(y) * kFixtureWidth * bytesPerPixel], uint32_t(y), 0);
		return;
	}
	// Reused for all tiles, as each one overwrites it completely. The copy below has no check at
	// the right or bottom edge, so both sides of the fixture must be multiples of 16.
	std::vector<uint8_t> tile(size_t(kTile) * kTile * bytesPerPixel);
	for (int ty = 0; ty < kFixtureHeight; ty += kTile) {
		for (int tx = 0; tx < kFixtureWidth; tx += kTile) {
			for (int y = 0; y < kTile; y++)
				memcpy(&tile[size_t(y) * kTile * bytesPerPixel],
					&rows[(size_t(ty + y) * kFixtureWidth + size_t(tx)) * bytesPerPixel], kTile * bytesPerPixel);
			TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
		}
	}
}

// Sets one layout or the other, never both: a tile size makes libtiff treat the file as tiled, and
// TIFFWriteScanline does not work on such a file. The same `tiled` value has to go to write_rows.
void strips_or_tiles(TIFF* tif, bool tiled)
{
	if (tiled) {
		TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
		TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
	} else {
		TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFixtureHeight);
	}
}

Bytes float_grey(int orientation, bool tiled)
{
	return make_tiff(
		[&](TIFF* tif) {
			TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
			TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFixtureHeight);
			TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
			TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
			// Without this tag the 32 bits would be read as an unsigned integer and not as a
			// float.
			TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
			TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
			TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
			strips_or_tiles(tif, tiled);
		},
		[&](TIFF* tif) {
			write_rows(tif, tiled, 4, [](int y, uint8_t* out) {
				for (int x = 0; x < kFixtureWidth; x++) {
					// Scales to 0 for black and 1 for white: 128 is stored as about 0.502. The way
					// back to a byte may round, hence the tolerance of 1 in the test.
					float v = float_grey_pixel(x, y).r / 255.0f;
					memcpy(out + 4 * x, &v, 4);
				}
			});
		});
}

Rgba rgb_fixture(int x, int y)
{
	return FixturePixel(x, y, false);
}

// A palette of 16-bit indices: the four colours of the fixture at indices 0, 300, 40000, 65535.
constexpr uint16_t kPaletteIndex[4] = {0, 300, 40000, 65535};

Bytes palette16(bool tiled)
{
	return make_tiff(
		[&](TIFF* tif) {
			TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
			TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFixtureHeight);
			TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
			TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
			TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
			strips_or_tiles(tif, tiled);
			// A colour map for 16-bit samples has 65536 entries in each channel. Those not set
			// below stay black, so a reader that keeps only the low byte of an index fails: 300
			// would become 44 and show black where the fixture has a colour.
			static std::vector<uint16_t> red(65536), green(65536), blue(65536);
			for (int q = 0; q < 4; q++) {
				// Takes a corner pixel for each quadrant, q % 2 choosing the column and q / 2 the
				// row: q = 2 is the bottom left.
				Rgba p = FixturePixel(q % 2 ? kFixtureWidth - 1 : 0, q / 2 ? kFixtureHeight - 1 : 0, false);
				// Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535
				// and 0 stays 0.
				red[kPaletteIndex[q]] = uint16_t(p.r * 257);
				green[kPaletteIndex[q]] = uint16_t(p.g * 257);
				blue[kPaletteIndex[q]] = uint16_t(p.b * 257);
			}
			// libtiff takes the length of the three tables from the bits per sample, so that field
			// has to be set before this one.
			TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
		},
		[&](TIFF* tif) {
			write_rows(tif, tiled, 2, [](int y, uint8_t* out) {
				for (int x = 0; x < kFixtureWidth; x++) {
					// Numbers the quadrants as the loop over q does: the bottom right gives 1 + 2
					// = 3 and so index 65535.
					uint16_t v = kPaletteIndex[(x >= kFixtureWidth / 2 ? 1 : 0) + (y >= kFixtureHeight / 2 ? 2 : 0)];
					memcpy(out + 2 * x, &v, 2);
				}
			});
		});
}

TEST(Kinds, TiffOrientationsTurnOnEveryRoute)
{
	// Each orientation is tried as strips and as tiles, for bilevel and for float grey, since
	// those layouts may be read in different ways and each has to turn the picture. The lossless
	// bilevel and RGB files must match exactly.
	for (int orientation = 1; orientation <= 8; orientation++) {
		std::string o = " orientation " + std::to_string(orientation);
		expect_picture(bilevel_strips(orientation, COMPRESSION_CCITTFAX4), orientation, bilevel_pixel, 0,
			"bilevel G4 strips" + o);
		expect_picture(bilevel_tiles(orientation, COMPRESSION_CCITTFAX4), orientation, bilevel_pixel, 0,
			"bilevel G4 tiles" + o);
		expect_picture(bilevel_tiles(orientation, COMPRESSION_NONE), orientation, bilevel_pixel, 0,
			"bilevel tiles" + o);
		expect_picture(MakeTiff(orientation), orientation, rgb_fixture, 0, "RGB strips" + o);
		expect_picture(float_grey(orientation, false), orientation, float_grey_pixel, 1, "float grey strips" + o);
		expect_picture(float_grey(orientation, true), orientation, float_grey_pixel, 1, "float grey tiles" + o);
	}
}

// 16-bit CMYK, which libtiff's RGBA reader refuses: no black, the inks the fixture's complement.
Bytes cmyk16(bool planar)
{
	return make_tiff(
		[&](TIFF* tif) {
			TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
			TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFixtureHeight);
			TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
			TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
			TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
			TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kFixtureHeight);
		},
		[&](TIFF* tif) {
			// Sample s of the pixel at (x, y) as 16 bits. Red (255, 0, 0) gives the inks 0, 65535,
			// 65535 and no black, which convert back to the same red.
			auto ink = [](int x, int y, int s) -> uint16_t {
				Rgba p = FixturePixel(x, y, false);
				uint8_t c[4] = {uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), 0};
				return uint16_t(c[s] * 257);
			};
			// Interleaved data takes one pass with four samples a pixel in each row. Separate
			// planes take four passes, each writing all rows of a single ink, so a row then holds
			// one sample a pixel.
			for (int plane = 0; plane < (planar ? 4 : 1); plane++) {
				for (int y = 0; y < kFixtureHeight; y++) {
					std::vector<uint16_t> row;
					for (int x = 0; x < kFixtureWidth; x++) {
						for (int s = 0; s < 4; s++) {
							if (!planar || s == plane)
								row.push_back(ink(x, y, s));
						}
					}
					// The plane number matters for separate planes only; in the interleaved file
					// it is 0 throughout.
					TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane));
				}
			}
		});
}

TEST(Kinds, TiffLayoutsBeyondTheRgbaReaderShow)
{
	// CMYK has to be converted to RGB, which may round by one; a palette lookup has nothing to
	// round, so it gets no tolerance.
	expect_picture(cmyk16(false), 1, rgb_fixture, 1, "16-bit CMYK");
	expect_picture(cmyk16(true), 1, rgb_fixture, 1, "16-bit CMYK in planes");
	expect_picture(palette16(false), 1, rgb_fixture, 0, "16-bit palette strips");
	expect_picture(palette16(true), 1, rgb_fixture, 0, "16-bit palette tiles");
}

// --- PNG -----------------------------------------------------------------------------------

struct Chunk {
	// Holds only type and contents. png_of works out length and checksum, so a chunk with bad
	// contents still has a valid CRC, and the reader meets the intended fault and not a damaged
	// file.
	std::string type;
	Bytes data;
};

// PNG stores numbers with the highest byte first: 32 becomes 0, 0, 0, 32.
Bytes be32(uint32_t v)
{
	return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes png_of(const std::vector<Chunk>& chunks)
{
	Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	for (const Chunk& c : chunks) {
		// The length counts the data alone, without the four type bytes: an IEND has length 0.
		Bytes length = be32(uint32_t(c.data.size()));
		out.insert(out.end(), length.begin(), length.end());
		Bytes body(c.type.begin(), c.type.end());
		body.insert(body.end(), c.data.begin(), c.data.end());
		out.insert(out.end(), body.begin(), body.end());
		// The checksum covers the type and the data but not the length, which is why those two are
		// joined in `body` first.
		Bytes crc = be32(uint32_t(crc32(0, body.data(), uInt(body.size()))));
		out.insert(out.end(), crc.begin(), crc.end());
	}
	return out;
}

// The fixture as a palette PNG: the quadrants' colours at indices 0 to 3, each row filtered
// with filter 0.
Chunk ihdr_palette()
{
	Bytes d = be32(kFixtureWidth);
	Bytes h = be32(kFixtureHeight);
	d.insert(d.end(), h.begin(), h.end());
	// Eight bits a sample, colour type 3 (palette), then the standard compression and filter
	// methods and no interlacing. With the two sizes that makes the 13 bytes an IHDR must have.
	d.insert(d.end(), {8, 3, 0, 0, 0});
	return {"IHDR", d};
}

// Four entries of three bytes: red, green, blue and white, in the order in which idat_palette
// numbers the quadrants.
Chunk plte()
{
	return {"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}};
}

Chunk idat_palette()
{
	Bytes raw;
	for (int y = 0; y < kFixtureHeight; y++) {
		raw.push_back(0);
		for (int x = 0; x < kFixtureWidth; x++)
			raw.push_back(uint8_t((x >= kFixtureWidth / 2 ? 1 : 0) + (y >= kFixtureHeight / 2 ? 2 : 0)));
	}
	// compressBound gives the worst case, so compress cannot run out of room. It then stores the
	// real length in `size`, and the buffer is cut to that.
	uLongf size = compressBound(uLong(raw.size()));
	Bytes packed(size);
	compress(packed.data(), &size, raw.data(), uLong(raw.size()));
	packed.resize(size);
	return {"IDAT", packed};
}

// The fixture as 8-bit RGB.
Chunk ihdr_rgb()
{
	Bytes d = be32(kFixtureWidth);
	Bytes h = be32(kFixtureHeight);
	d.insert(d.end(), h.begin(), h.end());
	// Colour type 2 is plain RGB, for which a PLTE is only a suggestion and a tRNS names one
	// colour instead of a list of alphas.
	d.insert(d.end(), {8, 2, 0, 0, 0});
	return {"IHDR", d};
}

Chunk idat_rgb()
{
	Bytes raw;
	for (int y = 0; y < kFixtureHeight; y++) {
		// The filter byte in front of each row; 0 leaves the samples as they are.
		raw.push_back(0);
		for (int x = 0; x < kFixtureWidth; x++) {
			Rgba p = FixturePixel(x, y, false);
			raw.insert(raw.end(), {p.r, p.g, p.b});
		}
	}
	uLongf size = compressBound(uLong(raw.size()));
	Bytes packed(size);
	compress(packed.data(), &size, raw.data(), uLong(raw.size()));
	packed.resize(size);
	return {"IDAT", packed};
}

// Takes a std::string so that contents may hold zero bytes. Such callers pass an explicit length,
// because a bare literal would end at its first zero.
Chunk text(const std::string& type, const std::string& data)
{
	return {type, Bytes(data.begin(), data.end())};
}

// The fixture with its bottom-right (index 3) transparent.
Rgba fixture_with_clear_corner(int x, int y)
{
	return FixturePixel(x, y, true);
}

TEST(Kinds, PngsWithAncillaryChunksOutOfOrderOrBrokenShow)
{
	// One alpha for each palette index: 0 to 2 opaque, 3 transparent, which is the bottom-right
	// quadrant.
	const Chunk trns = {"tRNS", {255, 255, 255, 0}};
	const Chunk end = {"IEND", {}};
	// For RGB the tRNS {0, 255, 0, 255, 0, 255} is three 16-bit samples of 255, naming white, so
	// it clears the same corner. With two tRNS the first one counts: the second would make index
	// 0, the red quadrant, transparent. The tRNS of 6 and of 300 zeros are longer than the
	// four-colour palette and have to be dropped whole, since applying even their start would hide
	// the entire picture.
	const struct {
		const char* name;
		std::vector<Chunk> chunks;
		bool clearCorner;  // the tRNS applies
	} cases[] = {
		// A tRNS before PLTE cannot be placed: it is ignored, the rest shows.
		{"tRNS before PLTE", {ihdr_palette(), trns, plte(), idat_palette(), end}, false},
		{"RGB: tRNS before a suggested PLTE", {ihdr_rgb(), {"tRNS", {0, 255, 0, 255, 0, 255}}, plte(), idat_rgb(), end},
			false},
		{"RGB: tRNS after a suggested PLTE", {ihdr_rgb(), plte(), {"tRNS", {0, 255, 0, 255, 0, 255}}, idat_rgb(), end},
			true},
		{"bKGD before PLTE", {ihdr_palette(), {"bKGD", {1}}, plte(), idat_palette(), end}, false},
		{"hIST before PLTE", {ihdr_palette(), {"hIST", Bytes(8, 0)}, plte(), idat_palette(), end}, false},
		{"sPLT of depth 7", {ihdr_palette(), plte(), text("sPLT", std::string("s\0\x07" "ghijklmnop", 13)), idat_palette(), end}, false},
		{"eXIf not TIFF", {ihdr_palette(), plte(), text("eXIf", "garbage!"), idat_palette(), end}, false},
		{"pHYs after IDAT", {ihdr_palette(), plte(), idat_palette(), {"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}}, end}, false},
		{"iCCP and sRGB", {ihdr_palette(), {"sRGB", {0}}, text("iCCP", std::string("icc\0\0garbage", 12)), plte(), idat_palette(), end}, false},
		{"oFFs of three bytes", {ihdr_palette(), plte(), {"oFFs", Bytes(3, 0)}, idat_palette(), end}, false},
		{"tRNS of 300 entries", {ihdr_palette(), plte(), {"tRNS", Bytes(300, 0)}, idat_palette(), end}, false},
		{"gAMA of zero", {ihdr_palette(), {"gAMA", {0, 0, 0, 0}}, plte(), idat_palette(), end}, false},
		{"sBIT too deep", {ihdr_palette(), {"sBIT", {9, 9, 9}}, plte(), idat_palette(), end}, false},
		{"iCCP with a 90-byte name", {ihdr_palette(), text("iCCP", std::string(90, 'a') + std::string("\0\0x", 3)), plte(), idat_palette(), end}, false},
		{"two sRGB", {ihdr_palette(), {"sRGB", {0}}, {"sRGB", {0}}, plte(), idat_palette(), end}, false},
		{"gAMA after PLTE", {ihdr_palette(), plte(), {"gAMA", {0, 0, 0xb1, 0x8f}}, idat_palette(), end}, false},
		{"cHRM after PLTE", {ihdr_palette(), plte(), {"cHRM", Bytes(32, 1)}, idat_palette(), end}, false},
		{"sRGB after PLTE", {ihdr_palette(), plte(), {"sRGB", {0}}, idat_palette(), end}, false},
		{"sRGB of intent 9", {ihdr_palette(), {"sRGB", {9}}, plte(), idat_palette(), end}, false},
		{"two gAMA", {ihdr_palette(), {"gAMA", {0, 0, 0xb1, 0x8f}}, {"gAMA", {0, 0, 0xb1, 0x8f}}, plte(),
			idat_palette(), end}, false},
		{"RGB: tRNS of the wrong length", {ihdr_rgb(), {"tRNS", {0, 255}}, idat_rgb(), end}, false},
		{"tRNS after the data", {ihdr_palette(), plte(), idat_palette(), trns, end}, false},
		{"two tRNS", {ihdr_palette(), plte(), {"tRNS", {255, 255, 255, 0}}, {"tRNS", {0}}, idat_palette(), end}, true},
		{"gAMA of two bytes", {ihdr_palette(), {"gAMA", {0, 1}}, plte(), idat_palette(), end}, false},
		{"cHRM of ten bytes", {ihdr_palette(), {"cHRM", Bytes(10, 1)}, plte(), idat_palette(), end}, false},
		{"iCCP that does not inflate", {ihdr_palette(), text("iCCP", std::string("icc\0\0garbage", 12)), plte(),
			idat_palette(), end}, false},
		{"zTXt that does not inflate", {ihdr_palette(), plte(), text("zTXt", std::string("Title\0\0garbage", 14)),
			idat_palette(), end}, false},
		{"tEXt without a keyword", {ihdr_palette(), plte(), text("tEXt", std::string("\0text", 5)), idat_palette(), end},
			false},
		{"pHYs with an unknown unit", {ihdr_palette(), plte(), {"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 9}}, idat_palette(), end},
			false},
		{"sBIT of zero bits", {ihdr_palette(), {"sBIT", {0, 0, 0}}, plte(), idat_palette(), end}, false},
		{"bKGD past the palette", {ihdr_palette(), plte(), {"bKGD", {200}}, idat_palette(), end}, false},
		{"tIME in month 13", {ihdr_palette(), plte(), {"tIME", {7, 233, 13, 1, 0, 0, 0}}, idat_palette(), end}, false},
		{"a broken tEXt after the data", {ihdr_palette(), plte(), idat_palette(), text("tEXt", std::string("\0x", 2)),
			end}, false},
		{"tRNS longer than the palette, after it", {ihdr_palette(), plte(), {"tRNS", Bytes(6, 0)}, idat_palette(), end},
			false},
	};
	for (const auto& c : cases) {
		// Both comparisons are exact, so a bad gamma, profile or background chunk may not shift a
		// colour either.
		if (c.clearCorner)
			expect_picture(png_of(c.chunks), 1, fixture_with_clear_corner, 0, c.name);
		else
			expect_picture(png_of(c.chunks), 1, opaque_fixture, 0, c.name);
	}
}

TEST(Kinds, PngsWithBrokenCriticalChunksAreStillRefused)
{
	const Chunk end = {"IEND", {}};
	const std::vector<Chunk> cases[] = {
		{ihdr_palette(), idat_palette(), end},                   // a palette picture without PLTE
		{ihdr_palette(), {"PLTE", {1, 2}}, idat_palette(), end},  // a PLTE of two bytes
		{ihdr_palette(), plte(), {"IDAT", {1, 2, 3}}, end},      // data that does not inflate
	};
	for (const auto& chunks : cases) {
		Decoded d = decode(png_of(chunks));
		EXPECT_FALSE(d.bitmap);
		// The signature is right, so the file counts as a damaged PNG and not as some other
		// format.
		EXPECT_EQ(d.result, TranslatorResult::kBroken);
	}
}

// --- GIF -----------------------------------------------------------------------------------

// The fixture's indices (0 to 3 by quadrant) with no colour table at all, written by hand
// (giflib's encoder insists on a table): each index is coded after a clear code, so that every
// code keeps the first width, three bits.
Bytes gif_without_colours()
{
	// Signature, the two sides with the low byte first, then a flag byte of 0: no global colour
	// table follows. The high bytes are fixed at 0, so the fixture's sides must stay below 256.
	Bytes out = {'G', 'I', 'F', '8', '9', 'a', kFixtureWidth, 0, kFixtureHeight, 0, 0x00, 0, 0};
	// The image descriptor, ten bytes. Its closing flag byte of 0 means no local colour table and
	// no interlacing.
	out.insert(out.end(), {0x2c, 0, 0, 0, 0, kFixtureWidth, 0, kFixtureHeight, 0, 0x00});
	// Two-bit indices use the codes 0 to 3, so clear is 4, end is 5, and codes start at 2 + 1 = 3
	// bits.
	constexpr int kMinCodeSize = 2, kClear = 4, kEnd = 5, kWidth = 3;
	Bytes codes;
	uint32_t bits = 0;
	int count = 0;
	// Packs codes from the lowest bit up. Putting 4, 1, 4 gives 4 + (1 << 3) = 12, then 12 + (4 <<
	// 6) = 268 with nine bits held: the byte 0x0c goes out and one bit, a 1, stays behind.
	auto put = [&](int code) {
		bits |= uint32_t(code) << count;
		count += kWidth;
		while (count >= 8) {
			codes.push_back(uint8_t(bits));
			bits >>= 8;
			count -= 8;
		}
	};
	for (int y = 0; y < kFixtureHeight; y++) {
		for (int x = 0; x < kFixtureWidth; x++) {
			put(kClear);
			put((x >= kFixtureWidth / 2 ? 1 : 0) + (y >= kFixtureHeight / 2 ? 2 : 0));
		}
	}
	put(kEnd);
	// The last code seldom ends on a byte boundary; what is left goes out with zero bits above it.
	if (count > 0)
		codes.push_back(uint8_t(bits));
	out.push_back(kMinCodeSize);
	// GIF data comes in blocks of at most 255 bytes, each with its length in front.
	for (size_t at = 0; at < codes.size(); at += 255) {
		size_t n = std::min<size_t>(255, codes.size() - at);
		out.push_back(uint8_t(n));
		out.insert(out.end(), codes.begin() + long(at), codes.begin() + long(at + n));
	}
	// An empty block ends the picture data and 0x3b ends the file.
	out.insert(out.end(), {0x00, 0x3b});
	return out;
}

// Browsers' table for a GIF without one: black, white, then black.
Rgba default_gif_colour(int x, int y)
{
	bool white = x >= kFixtureWidth / 2 && y < kFixtureHeight / 2;  // index 1
	return white ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
}

TEST(Kinds, GifWithoutAColourTableShowsInTheDefaultOne)
{
	expect_picture(gif_without_colours(), 1, default_gif_colour, 0, "GIF without colour table");
	Bytes cut = gif_without_colours();
	// Twenty bytes are the 13 of the header and seven of the descriptor's ten.
	cut.resize(20);  // the image descriptor cut short: still broken
	EXPECT_EQ(decode(cut).result, TranslatorResult::kBroken);
}

// --- ICO -----------------------------------------------------------------------------------

void put_le(Bytes& b, uint32_t v, int bytes)
{
	for (int i = 0; i < bytes; i++)
		b.push_back(uint8_t(v >> (8 * i)));
}

// An icon of one entry whose directory claims width x height (0 meaning 256); the picture is
// the fixture, 32-bit (with its AND mask) or PNG.
Bytes ico(int width, int height, bool png)
{
	Bytes image;
	if (png) {
		image = MakePng(false);
	} else {
		// A 40-byte bitmap header: size, width, height, planes and depth take 16 bytes, and the
		// six zero fields below the other 24.
		put_le(image, 40, 4);
		put_le(image, kFixtureWidth, 4);
		put_le(image, kFixtureHeight * 2, 4);  // the colours and the mask
		put_le(image, 1, 2);
		put_le(image, 32, 2);
		for (int i = 0; i < 6; i++)
			put_le(image, 0, 4);
		// Bitmap rows are stored from the bottom up, with blue first in each pixel.
		for (int y = kFixtureHeight - 1; y >= 0; y--) {
			for (int x = 0; x < kFixtureWidth; x++) {
				Rgba p = FixturePixel(x, y, false);
				image.insert(image.end(), {p.b, p.g, p.r, 255});
			}
		}
		image.insert(image.end(), size_t(kFixtureHeight) * 4, 0);  // mask rows: 32 bits, all shown
	}
	Bytes out;
	put_le(out, 0, 2);
	put_le(out, 1, 2);
	put_le(out, 1, 2);
	// The claimed size goes into the directory only; the picture built above does not depend on
	// it. One byte a side is all there is, so 256 would also be stored as 0.
	out.push_back(uint8_t(width));
	out.push_back(uint8_t(height));
	out.push_back(0);
	out.push_back(0);
	put_le(out, 1, 2);
	put_le(out, 32, 2);
	put_le(out, uint32_t(image.size()), 4);
	// Where the picture starts: six bytes of file header plus one directory entry of 16.
	put_le(out, 22, 4);
	out.insert(out.end(), image.begin(), image.end());
	return out;
}

TEST(Kinds, IconsAreTheSizeTheirPictureSays)
{
	for (bool png : {false, true}) {
		// The directory tells the truth, claims too little, too much, 256 by 256, or another
		// shape. The expected size is the fixture's own in all five cases, for both kinds of
		// picture.
		for (auto [w, h] : {std::pair{kFixtureWidth, kFixtureHeight}, std::pair{16, 16}, std::pair{48, 48},
				 std::pair{0, 0}, std::pair{16, 32}}) {
			std::string what = std::string(png ? "PNG" : "bitmap") + " icon, directory says " + std::to_string(w)
				+ " x " + std::to_string(h);
			expect_picture(ico(w, h, png), 1, opaque_fixture, 0, what);
		}
	}
}

// --- SVG -----------------------------------------------------------------------------------

Bytes svg_sized(const std::string& width, const std::string& height)
{
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height
		+ "\"><rect width=\"100%\" height=\"100%\" fill=\"#ff0000\"/></svg>\n";
	return Bytes(svg.begin(), svg.end());
}

TEST(Kinds, SvgPhysicalUnitsAreAt96PixelsAnInch)
{
	// An inch is 2.54 cm, 72 points or 6 picas, so 2.5in is 2.5 * 96 = 240 pixels and 36pt is 48.
	// A number without a unit is taken as pixels.
	const struct {
		const char *width, *height;
		int pixelsWide, pixelsHigh;
	} cases[] = {
		{"2.5in", "1.5in", 240, 144},
		{"2.54cm", "1.27cm", 96, 48},
		{"25.4mm", "12.7mm", 96, 48},
		{"72pt", "36pt", 96, 48},
		{"6pc", "3pc", 96, 48},
		{"40", "20", 40, 20},
	};
	for (const auto& c : cases) {
		Decoded d = decode(svg_sized(c.width, c.height));
		ASSERT_TRUE(d.bitmap) << c.width;
		EXPECT_EQ(d.width, c.pixelsWide) << c.width << " x " << c.height;
		EXPECT_EQ(d.height, c.pixelsHigh) << c.width << " x " << c.height;
	}
}

TEST(Kinds, CompressedSvgShowsAsSvg)
{
	expect_picture(Gzip(MakeSvg()), 1, opaque_fixture, 0, "svgz");
	Bytes cut = Gzip(MakeSvg());
	// The gzip header survives in the first half but the data stops early, so this is a broken
	// file of a known kind.
	cut.resize(cut.size() / 2);
	Decoded d = decode(cut);
	EXPECT_FALSE(d.bitmap);
	EXPECT_EQ(d.result, TranslatorResult::kBroken);
	// Here the decompression succeeds and only the contents are foreign, which has to give
	// kNotMine and not kBroken.
	Bytes notSvg = Gzip(Bytes(400, 'x'));  // compressed, but not a picture
	EXPECT_EQ(decode(notSvg).result, TranslatorResult::kNotMine);
}

// A drawing librsvg gives up on: a clip path squeezed flat.
Bytes svg_with_flat_clip()
{
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"16\">"
		"<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/><clipPath id=\"c\" transform=\"scale(0)\">"
		"<rect width=\"32\" height=\"16\"/></clipPath><rect x=\"16\" width=\"16\" height=\"16\" clip-path=\"url(#c)\"/>"
		"</svg>\n";
	return Bytes(svg.begin(), svg.end());
}

TEST(Kinds, SvgWithAnInvalidTransformOnOneElementShowsTheRest)
{
	// The elements under test are placed from x = 16 on, clear of the red square on the left. What
	// becomes of them is not checked, only that the drawing still shows at its full size.
	const struct {
		const char* name;
		std::string element;
	} cases[] = {
		{"unparsable", "<rect x=\"16\" width=\"16\" height=\"16\" fill=\"#00ff00\" transform=\"rotate(nonsense\"/>"},
		{"scale(0)", "<rect x=\"16\" width=\"16\" height=\"16\" fill=\"#00ff00\" transform=\"scale(0)\"/>"},
		{"a singular matrix", "<rect x=\"16\" width=\"16\" height=\"16\" fill=\"#00ff00\" transform=\"matrix(1 2 2 4 0 0)\"/>"},
		{"a group", "<g transform=\"translate(5,\"><rect x=\"16\" width=\"16\" height=\"16\" fill=\"#00ff00\"/></g>"},
		{"text", "<text x=\"16\" y=\"10\" transform=\"scale(0 0)\">a</text>"},
		{"a gradient", "<linearGradient id=\"g\" gradientTransform=\"scale(0)\"/><rect x=\"16\" width=\"16\" height=\"16\" fill=\"url(#g)\"/>"},
		{"a pattern", "<pattern id=\"p\" width=\"4\" height=\"4\" patternTransform=\"scale(0)\"><rect width=\"2\" height=\"2\"/></pattern><rect x=\"16\" width=\"16\" height=\"16\" fill=\"url(#p)\"/>"},
		{"a clip path", "<clipPath id=\"c\" transform=\"scale(0)\"><rect width=\"32\" height=\"16\"/></clipPath><rect x=\"16\" width=\"16\" height=\"16\" clip-path=\"url(#c)\"/>"},
		{"a use", "<defs><rect id=\"r\" width=\"4\" height=\"4\"/></defs><use href=\"#r\" x=\"20\" transform=\"scale(0)\"/>"},
		{"a nested svg", "<svg x=\"16\" width=\"16\" height=\"16\" transform=\"scale(0)\"><rect width=\"16\" height=\"16\"/></svg>"},
	};
	for (const auto& c : cases) {
		std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"32\" height=\"16\">"
			"<rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"#ff0000\"/>" + c.element + "</svg>\n";
		Decoded d = decode(Bytes(svg.begin(), svg.end()));
		// Reports and moves on to the next case, so that one refused drawing does not hide the
		// results of the others.
		EXPECT_TRUE(d.bitmap) << c.name << ": " << int(d.result);
		if (!d.bitmap)
			continue;
		EXPECT_EQ(d.width, 32) << c.name;
		EXPECT_EQ(d.height, 16) << c.name;
		// The middle of the red square, 16 pixels on a side.
		Rgba left = pixel_at(*d.bitmap, 8, 8);
		EXPECT_TRUE(near(left, Rgba{255, 0, 0, 255}, 0)) << c.name << ": " << describe(left);
	}
}

// --- All kinds ---------------------------------------------------------------------------

// Every second try works on the bytes in memory: a file that needs one is read from disk once.
// The kit's table in a roster of the test's own decodes in this process, where the reads count.
TEST(Kinds, NoSecondTryReadsTheFileAgain)
{
	BTranslatorRoster roster(BTranslatorRoster::Default()->Entries());
	gptest::TempFolder dir("kinds");
	const std::pair<const char*, Bytes> files[] = {
		{"libjpeg.jpg", make_jpeg({{1, 1}, {2, 2}, {2, 2}})},
		{"trns.png", png_of({ihdr_rgb(), {"tRNS", {0, 255, 0, 255, 0, 255}}, plte(), idat_rgb(), {"IEND", {}}})},
		{"flat.svg", svg_with_flat_clip()},
		{"a.svgz", Gzip(MakeSvg())},
	};
	for (const auto& [name, bytes] : files) {
		// Written before the counter is first read, so that preparing the file stays out of the
		// measurement.
		std::string path = WriteFile(dir.Path(), name, bytes);
		// Once from memory first: the modules and the libraries' own files are loaded by then.
		delete BTranslationUtils::GetBitmap(bytes.data(), bytes.size(), &roster);
		long long first = BytesReadSoFar();
		// A negative count means that the counter is not available, and nothing can be measured.
		if (first < 0)
			GTEST_SKIP() << "no /proc/self/io here: skipped";
		long long before = BytesReadSoFar();
		// What one look at the counter costs. With first = 1000 and before = 1100 it is 100; if
		// the count is 1700 after the decode, the file itself took 1700 - 1100 - 100 = 500 bytes.
		long long probe = before - first;  // reading the counter is itself counted
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str(), &roster));
		long long used = BytesReadSoFar() - before - probe;
		EXPECT_TRUE(bitmap) << name;
		// A second reading of the file would push the count above its size.
		EXPECT_LE(used, static_cast<long long>(bytes.size())) << name;
		// Guards the check above, which would also pass if the counter had missed the read
		// altogether.
		EXPECT_GT(used, 0) << name << ": the counter saw no read";
	}
}

}  // namespace

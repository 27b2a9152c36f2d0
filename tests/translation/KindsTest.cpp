// Valid files of the kinds cameras, scanners, phones, browsers and editors write that a
// translator once refused or sized wrongly, each made here in its smallest form: JPEGs that
// only libjpeg's own API reads, TIFF orientations and layouts beyond the RGBA reader, PNGs with
// ancillary chunks out of order or broken, GIFs without a colour table, icons whose directory
// disagrees with the picture, and SVGs in physical units, compressed or with one bad transform.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <gif_lib.h>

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

namespace {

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
		d.width = d.bitmap->Bounds().IntegerWidth() + 1;
		d.height = d.bitmap->Bounds().IntegerHeight() + 1;
	}
	return d;
}

Rgba pixel_at(const BBitmap& bitmap, int x, int y)
{
	const uint8_t* p = static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow())
		+ size_t(x) * 4;
	return {p[2], p[1], p[0], p[3]};
}

bool near(Rgba a, Rgba b, int tolerance)
{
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
	Decoded d = decode(bytes);
	ASSERT_TRUE(d.bitmap) << what << ": refused (" << int(d.result) << ")";
	bool swap = orientation >= 5 && orientation <= 8;
	int w = swap ? kFixtureHeight : kFixtureWidth, h = swap ? kFixtureWidth : kFixtureHeight;
	ASSERT_EQ(d.width, w) << what;
	ASSERT_EQ(d.height, h) << what;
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

Rgba opaque_fixture(int x, int y)
{
	return FixturePixel(x, y, false);
}

// --- JPEG ----------------------------------------------------------------------------------

struct JpegDestination {
	jpeg_destination_mgr base;
	Bytes* out;
	unsigned char buffer[4096];
};

void jpeg_start(j_compress_ptr c)
{
	auto* d = reinterpret_cast<JpegDestination*>(c->dest);
	d->base.next_output_byte = d->buffer;
	d->base.free_in_buffer = sizeof d->buffer;
}

boolean jpeg_flush(j_compress_ptr c)
{
	auto* d = reinterpret_cast<JpegDestination*>(c->dest);
	d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
	jpeg_start(c);
	return TRUE;
}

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
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	Bytes out;
	JpegDestination dest;
	dest.out = &out;
	dest.base.init_destination = jpeg_start;
	dest.base.empty_output_buffer = jpeg_flush;
	dest.base.term_destination = jpeg_finish;
	c.dest = &dest.base;
	bool cmyk = sampling.size() == 4;
	c.image_width = kFixtureWidth;
	c.image_height = kFixtureHeight;
	c.input_components = cmyk ? 4 : 3;
	c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, 95, TRUE);
	int i = 0;
	for (auto [h, v] : sampling) {
		c.comp_info[i].h_samp_factor = h;
		c.comp_info[i].v_samp_factor = v;
		i++;
	}
	jpeg_start_compress(&c, TRUE);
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
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	return out;
}

// Inserts bytes right before the first marker after SOI that has the given code.
Bytes insert_before_marker(Bytes jpeg, uint8_t marker, const Bytes& bytes)
{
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
	for (size_t at = 2; at + 16 < jpeg.size(); at++) {
		if (jpeg[at] == 0xff && jpeg[at + 1] == 0xee && memcmp(&jpeg[at + 4], "Adobe", 5) == 0) {
			jpeg[at + 15] = transform;
			return jpeg;
		}
	}
	ADD_FAILURE() << "no Adobe marker";
	return jpeg;
}

constexpr int kLossy = 40;

TEST(Kinds, JpegsThatOnlyLibjpegsOwnApiReads)
{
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
	Bytes headerOnly(jpeg.begin(), jpeg.begin() + 30);
	Bytes noFrame = {0xff, 0xd8, 0xff, 0xd9};
	for (const Bytes& bad : {headerOnly, noFrame}) {
		Decoded d = decode(bad);
		EXPECT_FALSE(d.bitmap);
		EXPECT_EQ(d.result, TranslatorResult::kBroken);
	}
}

// --- TIFF ----------------------------------------------------------------------------------

// A TIFF written by libtiff, with the fields `setup` sets and the stored rows `row` gives.
Bytes make_tiff(const std::function<void(TIFF*)>& setup, const std::function<void(TIFF*)>& write)
{
	gptest::TempFolder dir("kinds-tiff");
	std::string path = dir / "a.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	if (tif == nullptr) {
		ADD_FAILURE() << "cannot write " << path;
		return {};
	}
	setup(tif);
	write(tif);
	TIFFClose(tif);
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Bilevel: black where the fixture is red (its top-left quadrant), white elsewhere.
Rgba bilevel_pixel(int x, int y)
{
	Rgba p = FixturePixel(x, y, false);
	bool black = p.r == 255 && p.g == 0;
	return black ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
}

void bilevel_fields(TIFF* tif, int orientation, uint16_t compression)
{
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFixtureHeight);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
	TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
}

// Row y of the bilevel picture, white is zero.
Bytes bilevel_row(int y, int width)
{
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
					Bytes tile(size_t(kTile / 8 * kTile), 0);
					for (int y = 0; y < kTile && ty + y < kFixtureHeight; y++) {
						Bytes row = bilevel_row(ty + y, kFixtureWidth);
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
	uint8_t v = p.r == 255 && p.g == 255 ? 255 : p.r == 255 ? 0 : p.g == 255 ? 128 : 64;
	return {v, v, v, 255};
}

// Writes the stored rows that `row` fills (`bytes` bytes each) as one strip or as 16 x 16 tiles.
void write_rows(TIFF* tif, bool tiled, size_t bytesPerPixel, const std::function<void(int, uint8_t*)>& row)
{
	std::vector<uint8_t> rows(size_t(kFixtureHeight) * kFixtureWidth * bytesPerPixel);
	for (int y = 0; y < kFixtureHeight; y++)
		row(y, &rows[size_t(y) * kFixtureWidth * bytesPerPixel]);
	if (!tiled) {
		for (int y = 0; y < kFixtureHeight; y++)
			TIFFWriteScanline(tif, &rows[size_t(y) * kFixtureWidth * bytesPerPixel], uint32_t(y), 0);
		return;
	}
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
			TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
			TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
			TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
			TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
			strips_or_tiles(tif, tiled);
		},
		[&](TIFF* tif) {
			write_rows(tif, tiled, 4, [](int y, uint8_t* out) {
				for (int x = 0; x < kFixtureWidth; x++) {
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
			static std::vector<uint16_t> red(65536), green(65536), blue(65536);
			for (int q = 0; q < 4; q++) {
				Rgba p = FixturePixel(q % 2 ? kFixtureWidth - 1 : 0, q / 2 ? kFixtureHeight - 1 : 0, false);
				red[kPaletteIndex[q]] = uint16_t(p.r * 257);
				green[kPaletteIndex[q]] = uint16_t(p.g * 257);
				blue[kPaletteIndex[q]] = uint16_t(p.b * 257);
			}
			TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
		},
		[&](TIFF* tif) {
			write_rows(tif, tiled, 2, [](int y, uint8_t* out) {
				for (int x = 0; x < kFixtureWidth; x++) {
					uint16_t v = kPaletteIndex[(x >= kFixtureWidth / 2 ? 1 : 0) + (y >= kFixtureHeight / 2 ? 2 : 0)];
					memcpy(out + 2 * x, &v, 2);
				}
			});
		});
}

TEST(Kinds, TiffOrientationsTurnOnEveryRoute)
{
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

TEST(Kinds, TiffWithSixteenBitPaletteShows)
{
	expect_picture(palette16(false), 1, rgb_fixture, 0, "16-bit palette strips");
	expect_picture(palette16(true), 1, rgb_fixture, 0, "16-bit palette tiles");
}

}  // namespace

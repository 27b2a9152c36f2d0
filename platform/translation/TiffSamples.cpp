/*
 * Turns the samples of a TIFF, read through libtiff, into 8-bit B, G, R, A rows of a sink.
 * TiffLayout::Read comes first: it records how the samples are stored and refuses layouts that the
 * conversion cannot handle. ReadTiffSamples then relies on those limits, fetches tiles or
 * scanlines, and passes each sample to put_sample, which places it by its number within the pixel.
 * Planar files go through the picture once per plane, so a pixel is completed over several passes
 * and premultiplied alpha can only be undone at the end.
 */
#include "translation/TiffSamples.h"

#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "translation/PixelOps.h"
#include "translation/PixelSink.h"

namespace {

constexpr int kMaxBits = 64;
constexpr int kMaxSamples = 8;
constexpr int kMaxPaletteBits = 16;
// The largest tile read, as for libtiff's own allocations (TiffTranslator.cpp).
constexpr uint64 kMaxTileBytes = uint64(256) << 20;

// One unsigned integer sample of a row, as stored.
uint64 raw_sample(const uint8* row, size_t index, int bits)
{
	uint64 value = 0;
	if (bits % 8 == 0) {
		// libtiff hands whole-byte samples over in the machine's byte order.
		size_t bytes = size_t(bits / 8);
		// Goes from the last byte to the first, taking the last as the most significant, which is
		// little-endian order: bytes 34 12 (hex) give 0x1234.
		const uint8* p = row + index * bytes;
		for (size_t i = bytes; i-- > 0;)
			value = value << 8 | p[i];
	} else {
		// Other depths are packed from the high bit of each byte down. With 4 bits, sample 3
		// starts at bit 12, which is the low half of byte 1.
		size_t bit = index * size_t(bits);
		for (int i = 0; i < bits; i++, bit++)
			value = value << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
	}
	return value;
}

// One sample of a row, scaled to 0..255.
uint8 sample_at(const uint8* row, size_t index, const TiffLayout& layout)
{
	int bits = layout.bits;
	if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
		double v;
		if (bits == 32) {
			float f;
			memcpy(&f, row + index * 4, 4);
			v = f;
		} else {
			memcpy(&v, row + index * 8, 8);
		}
		// Written as a negation so that NaN gives 0 along with negative values; converting NaN to
		// an integer would be undefined.
		if (!(v > 0))
			return 0;
		return v >= 1 ? 255 : uint8(v * 255 + 0.5);
	}
	uint64 value = raw_sample(row, index, bits);
	// Shifting a 64-bit one by 64 is undefined, so this depth skips the general formula and keeps
	// its top byte.
	if (bits == kMaxBits)
		return uint8(value >> 56);
	// Scales to the nearest step, with full scale landing on 255: a 4-bit 7 becomes (7 * 255 + 7)
	// / 15 = 119.
	uint64 max = (uint64(1) << bits) - 1;
	return uint8((value * 255 + max / 2) / max);
}

// The samples a pixel's colour takes: RGB three, CMYK (separated, its usual ink set) four.
int colour_samples(int photometric)
{
	// Greys and palette indices take one. Samples numbered from this count upwards are extra
	// samples.
	return photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
}

uint8 colour(const uint16* map, uint64 index, bool wide)
{
	return uint8(wide ? map[index] >> 8 : map[index]);
}

// Sample `sample` of the pixel at `index` of the row into the pixel's B, G, R, A bytes.
void put_sample(uint8* pixel, int sample, const uint8* row, size_t index, const TiffLayout& layout)
{
	// An index has at most layout.bits bits, so it stays within the map's 2^bits entries. Byte 3
	// is left alone; an alpha sample that follows the index sets it further down.
	if (layout.photometric == PHOTOMETRIC_PALETTE && sample == 0) {
		uint64 entry = raw_sample(row, index, layout.bits);
		pixel[0] = colour(layout.blue, entry, layout.wideColours);
		pixel[1] = colour(layout.green, entry, layout.wideColours);
		pixel[2] = colour(layout.red, entry, layout.wideColours);
		return;
	}
	uint8 value = sample_at(row, index, layout);
	int colours = colour_samples(layout.photometric);
	// For example, full cyan (255) sets red to 0, and a black of 128 takes a channel from 200 to
	// (200 * 127 + 127) / 255 = 100.
	if (layout.photometric == PHOTOMETRIC_SEPARATED && sample < colours) {
		// Ink: cyan, magenta and yellow take from white, black darkens what they left (their
		// samples always come before black's, also plane by plane).
		if (sample < 3)
			pixel[2 - sample] = uint8(255 - value);
		else
			for (int i = 0; i < 3; i++)
				pixel[i] = uint8((pixel[i] * (255 - value) + 127) / 255);
		return;
	}
	// Only the first extra sample can be alpha; further ones are dropped.
	if (sample >= colours) {
		if (layout.alpha && sample == colours)
			pixel[3] = value;
		return;
	}
	if (layout.photometric == PHOTOMETRIC_MINISWHITE)
		value = uint8(255 - value);
	if (colours == 1)
		pixel[0] = pixel[1] = pixel[2] = value;
	else
		pixel[2 - sample] = value;  // R, G, B samples into B, G, R, A bytes
}

}  // namespace

// Keeps pointers into arrays that libtiff owns, so the layout must not be used after the file is
// closed or moved to another directory. The field bits must be set and checked beforehand, because
// it gives the number of entries scanned.
bool TiffLayout::ReadColourMap(struct tiff* file)
{
	uint16 *r = nullptr, *g = nullptr, *b = nullptr;
	if (!TIFFGetField(file, TIFFTAG_COLORMAP, &r, &g, &b) || r == nullptr || g == nullptr || b == nullptr)
		return false;
	red = r;
	green = g;
	blue = b;
	// As libtiff's RGBA reader decides: a map with no value above 255 was written 8-bit.
	size_t entries = size_t(1) << bits;
	wideColours = false;
	for (size_t i = 0; i < entries && !wideColours; i++)
		wideColours = r[i] >= 256 || g[i] >= 256 || b[i] >= 256;
	return true;
}

bool TiffLayout::Read(struct tiff* file)
{
	uint16 b = 0, format = SAMPLEFORMAT_UINT, spp = 1, photo = 0, config = PLANARCONFIG_CONTIG;
	uint16 extraCount = 0;
	uint16* extraTypes = nullptr;
	TIFFGetFieldDefaulted(file, TIFFTAG_BITSPERSAMPLE, &b);
	TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLEFORMAT, &format);
	TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLESPERPIXEL, &spp);
	TIFFGetFieldDefaulted(file, TIFFTAG_PLANARCONFIG, &config);
	// Photometric has no default to fall back on, so a file without the tag is refused.
	if (!TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &photo))
		return false;
	bits = b;
	sampleFormat = format;
	samples = spp;
	photometric = photo;
	planar = config == PLANARCONFIG_SEPARATE;
	// The first extra sample counts as alpha whatever its declared type; only associated alpha
	// marks the colours as premultiplied.
	if (TIFFGetField(file, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0) {
		alpha = true;
		premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
	}
	// The order of the tests matters: ReadColourMap runs last, once the depth is known to be at
	// most 16 bits.
	if (photometric == PHOTOMETRIC_PALETTE)
		return format == SAMPLEFORMAT_UINT && bits >= 1 && bits <= kMaxPaletteBits && !planar
			&& samples >= 1 && samples <= kMaxSamples && ReadColourMap(file);
	int colours = colour_samples(photometric);
	uint16 inks = INKSET_CMYK;
	TIFFGetFieldDefaulted(file, TIFFTAG_INKSET, &inks);
	if (photometric == PHOTOMETRIC_SEPARATED && inks != INKSET_CMYK)
		return false;
	bool knownFormat = (format == SAMPLEFORMAT_UINT && bits >= 1 && bits <= kMaxBits)
		|| (format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64));
	return knownFormat && samples >= colours && samples <= kMaxSamples
		&& (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK
			|| photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_SEPARATED);
}

namespace {

// The tiles of a tiled file, each written where it lies; a tile that fails to decode is passed
// over, as the RGBA reader passes over one.
TranslatorResult read_tiles(struct tiff* file, const TiffLayout& layout, int32 width, int32 height,
	PixelSink& sink)
{
	uint32 tileWidth = 0, tileHeight = 0;
	TIFFGetField(file, TIFFTAG_TILEWIDTH, &tileWidth);
	TIFFGetField(file, TIFFTAG_TILELENGTH, &tileHeight);
	tmsize_t tileSize = TIFFTileSize(file), rowSize = TIFFTileRowSize(file);
	// In a planar file a tile holds one sample per pixel, otherwise all of them side by side.
	int perLine = layout.planar ? 1 : layout.samples;
	// Zero tile sides would keep the loops from advancing. The other tests keep put_sample inside
	// the buffer: a row must hold all its samples (16 RGB pixels of 8 bits need 48 bytes), and all
	// rows must fit in the tile.
	if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 || rowSize <= 0
		|| uint64(rowSize) * 8 < uint64(tileWidth) * uint64(perLine) * uint64(layout.bits)
		|| uint64(rowSize) * tileHeight > uint64(tileSize))
		return TranslatorResult::kBroken;
	if (uint64(tileSize) > kMaxTileBytes)
		return TranslatorResult::kCannotRead;
	std::vector<uint8> tile(static_cast<size_t>(tileSize));
	int planes = layout.planar ? layout.samples : 1;
	bool any = false;
	for (int plane = 0; plane < planes; plane++) {
		for (uint32 ty = 0; ty < uint32(height); ty += tileHeight) {
			for (uint32 tx = 0; tx < uint32(width); tx += tileWidth) {
				if (TIFFReadTile(file, tile.data(), tx, ty, 0, uint16(plane)) < 0)
					continue;
				any = true;
				// Tiles at the right and bottom edges reach past the picture, and only the part
				// inside is copied: with a width of 100 and tiles of 64, the second gives 36
				// columns.
				uint32 rows = std::min(tileHeight, uint32(height) - ty);
				uint32 columns = std::min(tileWidth, uint32(width) - tx);
				for (uint32 r = 0; r < rows; r++) {
					const uint8* in = tile.data() + size_t(r) * size_t(rowSize);
					uint8* out = sink.Row(int32(ty + r)) + size_t(tx) * 4;
					for (uint32 x = 0; x < columns; x++) {
						for (int s = 0; s < perLine; s++)
							put_sample(out + 4 * x, layout.planar ? plane : s, in,
								size_t(x) * size_t(perLine) + size_t(s), layout);
					}
				}
			}
		}
	}
	// One decoded tile is enough for success; pixels of tiles passed over keep the opaque alpha
	// set by ReadTiffSamples.
	return any ? TranslatorResult::kOk : TranslatorResult::kBroken;
}

}  // namespace

TranslatorResult ReadTiffSamples(struct tiff* file, const TiffLayout& layout, int32 width, int32 height,
	PixelSink& sink)
{
	tmsize_t lineSize = TIFFScanlineSize(file);
	int perLine = layout.planar ? 1 : layout.samples;
	// Checked before any row is read, since put_sample does no bounds checks of its own.
	if (lineSize <= 0 || uint64(lineSize) * 8 < uint64(width) * uint64(perLine) * uint64(layout.bits))
		return TranslatorResult::kBroken;
	std::vector<uint8> line(static_cast<size_t>(lineSize));
	// Alpha starts opaque because put_sample writes byte 3 only for an alpha sample. This has to
	// precede the reading, or it would overwrite alpha already stored.
	for (int32 y = 0; y < height; y++) {
		uint8* out = sink.Row(y);
		for (int32 x = 0; x < width; x++)
			out[4 * x + 3] = 255;
	}
	int planes = layout.planar ? layout.samples : 1;
	if (TIFFIsTiled(file)) {
		TranslatorResult tiles = read_tiles(file, layout, width, height, sink);
		if (tiles != TranslatorResult::kOk)
			return tiles;
		planes = 0;  // the rows below are already read
	}
	for (int plane = 0; plane < planes; plane++) {
		for (int32 y = 0; y < height; y++) {
			if (TIFFReadScanline(file, line.data(), uint32(y), uint16(plane)) < 0)
				return y > 0 ? TranslatorResult::kOk : TranslatorResult::kBroken;
			uint8* out = sink.Row(y);
			for (int32 x = 0; x < width; x++) {
				for (int s = 0; s < perLine; s++) {
					// With samples side by side, sample 1 of pixel 2 in an RGB row is at 2 * 3 + 1
					// = 7. In a planar file the index is just x, and the plane tells which sample
					// it is.
					size_t index = size_t(x) * size_t(perLine) + size_t(s);
					put_sample(out + 4 * x, layout.planar ? plane : s, line.data(), index, layout);
				}
			}
		}
	}
	// Waits until all planes are in, since a planar file delivers alpha after the colours it
	// applies to.
	if (layout.alpha && layout.premultiplied) {
		for (int32 y = 0; y < height; y++)
			Unpremultiply(sink.Row(y), size_t(width));
	}
	return TranslatorResult::kOk;
}

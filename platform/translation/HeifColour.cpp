/*
 * Turns decoded picture planes into 8-bit pixels along two separate paths. YCbCr planes from a
 * codec go through YccToRgb or YccToBgra, which reduce matrix and range to one set of integer
 * coefficients and then convert row by row. Planes handed over by libheif go through Interleave,
 * which checks each plane it will read before it scales and orders the samples. The three entry
 * points split the height into bands through band_pool; rows share only state that is no longer
 * changed and write only their own output, so bands need no order among themselves.
 */
#include "translation/HeifColour.h"

#include <algorithm>
#include <cmath>

#include "support/BandPool.h"
#include "translation/PixelOps.h"

namespace heif_colour {

namespace {

// Fixed point of the coefficients; sums of 8-bit samples stay far below 2^31.
constexpr int kShift = 16;
// Half of one output step, added before the shift so that clamp8 rounds to nearest instead of
// down.
constexpr int32 kHalf = 1 << (kShift - 1);
constexpr int kRowsPerBand = 32;

// The luma weights Kr and Kb of a matrix.
bool luma_weights(int matrix, double* kr, double* kb)
{
	switch (matrix) {
		case 1:  // BT.709
			*kr = 0.2126;
			*kb = 0.0722;
			return true;
		case 2:  // not stated: BT.601, as libheif takes it
		case 5:  // BT.601 (625 lines)
		case 6:  // BT.601 (525 lines)
			*kr = 0.299;
			*kb = 0.114;
			return true;
		case 9:  // BT.2020, not constant luminance
			*kr = 0.2627;
			*kb = 0.0593;
			return true;
		default:
			// Leaves kr and kb untouched, which lets coefficients() preset BT.601 and ignore the
			// result.
			return false;
	}
}

// out = (y * (Y - yOffset) + cr * (Cr - 128) ...) >> kShift, the range's scale folded in.
struct Coefficients {
	int32 y, rCr, gCb, gCr, bCb;
	int32 yOffset;
};

// For BT.601 in full range, rCr is 2 * (1 - 0.299) = 1.402, stored as 91881, and gCb is -0.344,
// stored as -22553. The two green factors carry their minus sign, so the row loops only ever add.
Coefficients coefficients(const Description& description)
{
	double kr = 0.299, kb = 0.114;
	luma_weights(description.matrix, &kr, &kb);
	double kg = 1 - kr - kb;
	// Limited range: Y from 16 to 235, Cb and Cr from 16 to 240.
	double ys = description.fullRange ? 1 : 255.0 / 219;
	double cs = description.fullRange ? 1 : 255.0 / 224;
	auto fixed = [](double value) { return int32(std::lround(value * (1 << kShift))); };
	Coefficients k;
	k.yOffset = description.fullRange ? 0 : 16;
	k.y = fixed(ys);
	k.rCr = fixed(cs * 2 * (1 - kr));
	k.bCb = fixed(cs * 2 * (1 - kb));
	k.gCb = fixed(-cs * 2 * kb * (1 - kb) / kg);
	k.gCr = fixed(-cs * 2 * kr * (1 - kr) / kg);
	return k;
}

// The shift keeps the sign, so a sum below zero stays negative and becomes 0; narrowing to uint8
// before the clamp would wrap it to a bright value.
inline uint8 clamp8(int32 value)
{
	value >>= kShift;
	return uint8(value < 0 ? 0 : value > 255 ? 255 : value);
}

// ShiftX is 0 or 1, chosen per row by the callers, which take any nonzero shiftX as 1.
template <int ShiftX>
void ycc_row(const YccPlanes& planes, const Coefficients& k, int32 y, int32 width, uint8* r,
	uint8* g, uint8* b)
{
	const uint8* luma = planes.y + ptrdiff_t(y) * planes.yStride;
	// With shiftY 1, luma rows 6 and 7 both read chroma row 3; an odd height therefore needs
	// (height + 1) / 2 chroma rows.
	const uint8* cb = planes.cb + ptrdiff_t(y >> planes.shiftY) * planes.cbStride;
	const uint8* cr = planes.cr + ptrdiff_t(y >> planes.shiftY) * planes.crStride;
	for (int32 x = 0; x < width; x++) {
		int32 c = x >> ShiftX;
		// Rounding is added once here and serves all three channels. In limited range Y = 235
		// gives 76309 * 219 + 32768, which shifts down to 255; Y below 16 goes negative and is
		// clamped.
		int32 lum = k.y * (int32(luma[x]) - k.yOffset) + kHalf;
		int32 blue = int32(cb[c]) - 128;
		int32 red = int32(cr[c]) - 128;
		r[x] = clamp8(lum + k.rCr * red);
		g[x] = clamp8(lum + k.gCb * blue + k.gCr * red);
		b[x] = clamp8(lum + k.bCb * blue);
	}
}

// Same arithmetic as ycc_row, to be changed together with it: the two must give equal pixels.
template <int ShiftX>
void ycc_row_bgra(const YccPlanes& planes, const Coefficients& k, int32 y, int32 width, uint8* out)
{
	const uint8* luma = planes.y + ptrdiff_t(y) * planes.yStride;
	const uint8* cb = planes.cb + ptrdiff_t(y >> planes.shiftY) * planes.cbStride;
	const uint8* cr = planes.cr + ptrdiff_t(y >> planes.shiftY) * planes.crStride;
	for (int32 x = 0; x < width; x++, out += 4) {
		int32 c = x >> ShiftX;
		int32 lum = k.y * (int32(luma[x]) - k.yOffset) + kHalf;
		int32 blue = int32(cb[c]) - 128;
		int32 red = int32(cr[c]) - 128;
		out[0] = clamp8(lum + k.bCb * blue);
		out[1] = clamp8(lum + k.gCb * blue + k.gCr * red);
		out[2] = clamp8(lum + k.rCr * red);
		out[3] = 255;
	}
}

// A plane of the decoded picture, of at least width x height samples.
struct Plane {
	// Null means no such plane; interleave_row tests alpha this way.
	const uint8* data = nullptr;
	int stride = 0;
	// Significant bits of a sample, not its storage: a 10-bit sample lies in 16 bits.
	int bits = 0;
};

bool plane_of(const heif_image* image, heif_channel channel, int32 width, int32 height,
	Plane* plane)
{
	if (heif_image_get_width(image, channel) < width || heif_image_get_height(image, channel) < height)
		return false;
	plane->bits = heif_image_get_bits_per_pixel_range(image, channel);
	int storage = heif_image_get_bits_per_pixel(image, channel);
	// Readers choose bytes or 16-bit words from `bits` alone, so storage that does not match is
	// refused.
	if (plane->bits < 8 || plane->bits > 16 || storage != (plane->bits > 8 ? 16 : 8))
		return false;
	plane->data = heif_image_get_plane_readonly(image, channel, &plane->stride);
	// The stride counts bytes: 100 samples of 10 bits need at least 200.
	return plane->data != nullptr && plane->stride >= width * (storage / 8);
}

struct Picture {
	Plane colour[3];  // R, G, B; grey: the first only
	Plane alpha;
	bool grey = false;
	bool premultiplied = false;
	bool limitedGrey = false;  // grey from 16 to 235 (times 2^(bits - 8))
};

// A limited-range grey sample to 8 bits, full range.
inline uint8 limited_grey8(uint32 v, int bits)
{
	// At 10 bits low is 64 and span 876, so 502 gives (438 * 255 + 438) / 876 = 128. Samples
	// outside the range are held to 0 or 255.
	int32 low = 16 << (bits - 8), span = 219 << (bits - 8);
	int32 out = ((int32(v) - low) * 255 + span / 2) / span;
	if (int32(v) < low)
		return 0;
	return uint8(out > 255 ? 255 : out);
}

bool picture_of(const heif_image* image, int32 width, int32 height, Picture* picture)
{
	if (width <= 0 || height <= 0)
		return false;
	heif_colorspace space = heif_image_get_colorspace(image);
	heif_chroma chroma = heif_image_get_chroma_format(image);
	if (space == heif_colorspace_monochrome && chroma == heif_chroma_monochrome) {
		picture->grey = true;
		if (!plane_of(image, heif_channel_Y, width, height, &picture->colour[0]))
			return false;
		// libheif leaves grey as it was coded, range and all.
		heif_color_profile_nclx* nclx = nullptr;
		// Without a usable profile limitedGrey stays false and the grey is read as full range.
		if (heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx != nullptr)
			picture->limitedGrey = nclx->full_range_flag == 0;
		if (nclx != nullptr)  // handed over with an error too, for a value libheif does not know
			heif_nclx_color_profile_free(nclx);
	} else if (space == heif_colorspace_RGB && chroma == heif_chroma_444) {
		const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
		// The three depths must agree because interleave_row picks its loop from the first plane's
		// depth.
		for (int c = 0; c < 3; c++)
			if (!plane_of(image, channels[c], width, height, &picture->colour[c])
				|| picture->colour[c].bits != picture->colour[0].bits)
				return false;
	} else {
		return false;
	}
	// Alpha may differ in depth from the colour, since sample8 goes by each plane's own bits.
	if (heif_image_has_channel(image, heif_channel_Alpha)) {
		if (!plane_of(image, heif_channel_Alpha, width, height, &picture->alpha))
			return false;
		picture->premultiplied = heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;
	}
	return true;
}

// Sample x of row y of a plane, scaled to 8 bits.
inline uint8 sample8(const Plane& plane, int32 y, int32 x)
{
	const uint8* row = plane.data + size_t(y) * size_t(plane.stride);
	if (plane.bits == 8)
		return row[x];
	uint32 most = (1u << plane.bits) - 1;
	// Capped because a word with bits above the stated depth would scale past 255 and wrap. At 10
	// bits, 512 gives (512 * 255 + 511) / 1023 = 128.
	uint32 v = std::min<uint32>(reinterpret_cast<const uint16*>(row)[x], most);
	return uint8((v * 255 + most / 2) / most);
}

void interleave_row(const Picture& picture, int32 y, int32 width, uint8* out)
{
	const Plane* colour = picture.colour;
	bool eight = colour[0].bits == 8;
	if (picture.grey && picture.limitedGrey) {
		const uint8* row = colour[0].data + size_t(y) * size_t(colour[0].stride);
		for (int32 x = 0; x < width; x++) {
			uint32 v = eight ? row[x] : reinterpret_cast<const uint16*>(row)[x];
			out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = limited_grey8(v, colour[0].bits);
		}
	} else if (picture.grey) {
		for (int32 x = 0; x < width; x++)
			out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = sample8(colour[0], y, x);
	} else if (eight) {
		const uint8* r = colour[0].data + size_t(y) * size_t(colour[0].stride);
		const uint8* g = colour[1].data + size_t(y) * size_t(colour[1].stride);
		const uint8* b = colour[2].data + size_t(y) * size_t(colour[2].stride);
		for (int32 x = 0; x < width; x++) {
			out[x * 4] = b[x];
			out[x * 4 + 1] = g[x];
			out[x * 4 + 2] = r[x];
		}
	} else {
		for (int32 x = 0; x < width; x++) {
			out[x * 4] = sample8(colour[2], y, x);
			out[x * 4 + 1] = sample8(colour[1], y, x);
			out[x * 4 + 2] = sample8(colour[0], y, x);
		}
	}
	if (picture.alpha.data == nullptr) {
		for (int32 x = 0; x < width; x++)
			out[x * 4 + 3] = 255;
		return;
	}
	for (int32 x = 0; x < width; x++)
		out[x * 4 + 3] = sample8(picture.alpha, y, x);
	// Comes last, as it needs both the colour and the alpha bytes of the row in place.
	if (picture.premultiplied)
		Unpremultiply(out, size_t(width));
}

}  // namespace

// Asks the same switch that coefficients() uses, so a matrix added there is known and converted at
// once.
bool KnowsMatrix(int matrix)
{
	double kr, kb;
	return luma_weights(matrix, &kr, &kb);
}

void YccToRgb(const YccPlanes& planes, const Description& description, int32 width,
	int32 height, uint8* r, uint8* g, uint8* b, ptrdiff_t rgbStride)
{
	Coefficients k = coefficients(description);
	// k is worked out once, before the bands start, and only read inside them.
	band_pool::Run(height, kRowsPerBand, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++) {
			ptrdiff_t at = ptrdiff_t(y) * rgbStride;
			if (planes.shiftX)
				ycc_row<1>(planes, k, y, width, r + at, g + at, b + at);
			else
				ycc_row<0>(planes, k, y, width, r + at, g + at, b + at);
		}
	});
}

void YccToBgra(const YccPlanes& planes, const Description& description, int32 width,
	int32 height, uint8* pixels, size_t stride)
{
	Coefficients k = coefficients(description);
	band_pool::Run(height, kRowsPerBand, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++) {
			uint8* out = pixels + size_t(y) * stride;
			if (planes.shiftX)
				ycc_row_bgra<1>(planes, k, y, width, out);
			else
				ycc_row_bgra<0>(planes, k, y, width, out);
		}
	});
}

bool Interleave(const heif_image* image, int32 width, int32 height, uint8* pixels, size_t stride)
{
	// Holds pointers into the image's planes, so the image must outlive the bands.
	Picture picture;
	// All refusals happen here, before the first row, so a caller can still fill the same rows
	// another way after false.
	if (!picture_of(image, width, height, &picture))
		return false;
	band_pool::Run(height, kRowsPerBand, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++)
			interleave_row(picture, y, width, pixels + size_t(y) * stride);
	});
	return true;
}

}  // namespace heif_colour

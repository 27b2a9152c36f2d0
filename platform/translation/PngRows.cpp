/*
 * Turns inflated PNG rows into B, G, R, A pixels, one row at a time. From the format, plan_for
 * settles how many samples make a pixel, whether low bytes are skipped and which pack function
 * fits; Init keeps that as two function pointers. Write unfilters each row into fCurrent, packs it
 * into the sink, applies any gamma table and swaps the row buffers. Init must succeed first, and
 * rows must come in order, since each builds on the one above.
 */
#include "translation/PngRows.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "translation/PixelSink.h"
#include "translation/PngWhole.h"

namespace {

// The values are the filter bytes as stored. kPaeth must stay the highest, as Write refuses
// whatever is above it.
enum Filter : uint8 { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

constexpr uint8 kColorGrey = 0;
constexpr uint8 kColorRgb = 2;
constexpr uint8 kColorPalette = 3;
constexpr uint8 kColorGreyAlpha = 4;
constexpr uint8 kColorRgbAlpha = 6;

// With a = 10, b = 20 and c = 12 the distances are 8, 2 and 6, so b is chosen.
inline uint8 paeth(int a, int b, int c)
{
	// The distances of a + b - c from a, b and c; ties go to a, then b.
	int pa = std::abs(b - c);
	int pb = std::abs(a - c);
	int pc = std::abs(a + b - 2 * c);
	return uint8(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Unfilters one row of n samples, BPP to a pixel. Sample i is in[i * STEP]: STEP 2 takes
// the high bytes of 16-bit samples and leaves the low ones alone. prev holds the row above
// as unfiltered here (zeros above the first row); the result goes to out.
template <int BPP, int STEP>
void unfilter(uint8 filter, const uint8* __restrict in, const uint8* __restrict prev,
	uint8* __restrict out, size_t n)
{
	switch (filter) {
		case kNone:
			for (size_t i = 0; i < n; i++)
				out[i] = in[i * STEP];
			break;
		case kSub:
			for (size_t i = 0; i < BPP; i++)
				out[i] = in[i * STEP];
			for (size_t i = BPP; i < n; i++)
				out[i] = uint8(in[i * STEP] + out[i - BPP]);
			break;
		case kUp:
			for (size_t i = 0; i < n; i++)
				out[i] = uint8(in[i * STEP] + prev[i]);
			break;
		case kAverage:
			for (size_t i = 0; i < BPP; i++)
				out[i] = uint8(in[i * STEP] + (prev[i] >> 1));
			// The sum is made in int, so its carry survives the halving: 200 and 100 give 150.
			for (size_t i = BPP; i < n; i++)
				out[i] = uint8(in[i * STEP] + ((out[i - BPP] + prev[i]) >> 1));
			break;
		default:  // kPaeth; a row's filter is checked before it is unfiltered
			// With nothing to the left, a and c count as zero and paeth would pick b, so the byte
			// above is added directly.
			for (size_t i = 0; i < BPP; i++)
				out[i] = uint8(in[i * STEP] + prev[i]);
			for (size_t i = BPP; i < n; i++)
				out[i] = uint8(in[i * STEP] + paeth(out[i - BPP], prev[i], prev[i - BPP]));
			break;
	}
}

using UnfilterFunction = void (*)(uint8, const uint8*, const uint8*, uint8*, size_t);
// Writes width B, G, R, A pixels from a row of unfiltered samples.
using PackFunction = void (*)(const uint8* s, uint8* out, uint32 width, const PngFormat& f);

inline void put(uint8* out, uint8 b, uint8 g, uint8 r, uint8 a)
{
	out[0] = b;
	out[1] = g;
	out[2] = r;
	out[3] = a;
}

void pack_grey(const uint8* s, uint8* out, uint32 width, const PngFormat&)
{
	for (uint32 x = 0; x < width; x++, out += 4)
		put(out, s[x], s[x], s[x], 255);
}

void pack_grey_key(const uint8* s, uint8* out, uint32 width, const PngFormat& f)
{
	for (uint32 x = 0; x < width; x++, out += 4)
		put(out, s[x], s[x], s[x], s[x] == f.keyGrey ? 0 : 255);
}

void pack_grey_alpha(const uint8* s, uint8* out, uint32 width, const PngFormat&)
{
	for (uint32 x = 0; x < width; x++, out += 4, s += 2)
		put(out, s[0], s[0], s[0], s[1]);
}

void pack_rgb(const uint8* s, uint8* out, uint32 width, const PngFormat&)
{
	for (uint32 x = 0; x < width; x++, out += 4, s += 3)
		put(out, s[2], s[1], s[0], 255);
}

void pack_rgb_key(const uint8* s, uint8* out, uint32 width, const PngFormat& f)
{
	for (uint32 x = 0; x < width; x++, out += 4, s += 3) {
		bool key = s[0] == f.keyRed && s[1] == f.keyGreen && s[2] == f.keyBlue;
		put(out, s[2], s[1], s[0], key ? 0 : 255);
	}
}

void pack_rgba(const uint8* s, uint8* out, uint32 width, const PngFormat&)
{
	for (uint32 x = 0; x < width; x++, out += 4, s += 4)
		put(out, s[2], s[1], s[0], s[3]);
}

void pack_palette(const uint8* s, uint8* out, uint32 width, const PngFormat& f)
{
	// Entries are already B, G, R, A, with any tRNS alpha in them. An index can reach 255, so all
	// 256 entries must be there.
	for (uint32 x = 0; x < width; x++, out += 4)
		memcpy(out, f.palette + 4 * s[x], 4);
}

inline uint16 sample16(const uint8* s)
{
	return uint16(s[0] << 8 | s[1]);
}

// Shows the high byte but matches all 16 bits: with key 0x1234, a sample of 0x1235 stays opaque
// though both show as 0x12.
void pack_grey16_key(const uint8* s, uint8* out, uint32 width, const PngFormat& f)
{
	for (uint32 x = 0; x < width; x++, out += 4, s += 2)
		put(out, s[0], s[0], s[0], sample16(s) == f.keyGrey ? 0 : 255);
}

void pack_rgb16_key(const uint8* s, uint8* out, uint32 width, const PngFormat& f)
{
	for (uint32 x = 0; x < width; x++, out += 4, s += 6) {
		bool key = sample16(s) == f.keyRed && sample16(s + 2) == f.keyGreen
			&& sample16(s + 4) == f.keyBlue;
		put(out, s[4], s[2], s[0], key ? 0 : 255);
	}
}

template <int STEP>
UnfilterFunction unfilter_for(int bpp)
{
	switch (bpp) {
		case 1: return unfilter<1, STEP>;
		case 2: return unfilter<2, STEP>;
		case 3: return unfilter<3, STEP>;
		case 4: return unfilter<4, STEP>;
		case 6: return unfilter<6, STEP>;
		default: return nullptr;
	}
}

// How the rows of a format are read: samples unfiltered to a pixel, whether 16-bit samples
// are unfiltered in full, and the packing into pixels.
struct Plan {
	int bpp = 0;
	int step = 1;
	PackFunction pack = nullptr;
};

int channels_of(uint8 colorType)
{
	switch (colorType) {
		case kColorGrey: return 1;
		case kColorRgb: return 3;
		case kColorPalette: return 1;
		case kColorGreyAlpha: return 2;
		case kColorRgbAlpha: return 4;
		default: return 0;
	}
}

bool plan_for(const PngFormat& f, Plan* plan)
{
	int channels = channels_of(f.colorType);
	if (channels == 0 || f.interlaced || (f.depth != 8 && f.depth != 16)
		|| (f.colorType == kColorPalette && (f.depth != 8 || f.palette == nullptr)))
		return false;
	// In a palette picture tRNS gives alphas by entry, not a colour to match, so hasKey is passed
	// over there.
	bool key = f.hasKey && (f.colorType == kColorGrey || f.colorType == kColorRgb);
	// 16-bit RGB without a key gets bpp 3 and step 2; with one, bpp 6 and step 1. Both read 6
	// bytes a pixel.
	plan->bpp = channels;
	plan->step = f.depth == 16 ? 2 : 1;
	if (key && f.depth == 16) {
		// The key is matched against whole samples, so both bytes are unfiltered.
		plan->bpp = 2 * channels;
		plan->step = 1;
		plan->pack = f.colorType == kColorGrey ? pack_grey16_key : pack_rgb16_key;
		return true;
	}
	switch (f.colorType) {
		case kColorGrey: plan->pack = key ? pack_grey_key : pack_grey; break;
		case kColorRgb: plan->pack = key ? pack_rgb_key : pack_rgb; break;
		case kColorPalette: plan->pack = pack_palette; break;
		case kColorGreyAlpha: plan->pack = pack_grey_alpha; break;
		default: plan->pack = pack_rgba; break;
	}
	return true;
}

}  // namespace

size_t PngRowBytes(const PngFormat& format)
{
	Plan plan;
	if (!plan_for(format, &plan) || format.width == 0)
		return 0;
	// Counts stored bytes, low ones included: 100 pixels of 16-bit RGB take 600, though without a
	// key only 300 are unfiltered.
	return size_t(format.width) * size_t(channels_of(format.colorType)) * (format.depth / 8);
}

bool PngRowWriter::Init(const PngFormat& format)
{
	Plan plan;
	size_t rowBytes = PngRowBytes(format);
	if (rowBytes == 0 || !plan_for(format, &plan))
		return false;
	fUnfilter = plan.step == 1 ? unfilter_for<1>(plan.bpp) : unfilter_for<2>(plan.bpp);
	if (fUnfilter == nullptr)
		return false;
	// Only the pointer is kept, so the format, with its palette and gamma table, must outlive the
	// calls to Write.
	fFormat = &format;
	fPack = plan.pack;
	fStride = rowBytes + 1;
	fSamples = size_t(format.width) * size_t(plan.bpp);
	// The trailing () zeroes both rows, which gives the first row its zeros above.
	fRows.reset(new (std::nothrow) uint8[2 * fSamples]());
	if (!fRows)
		return false;
	fPrevious = fRows.get();
	fCurrent = fPrevious + fSamples;
	fNext = 0;
	return true;
}

bool PngRowWriter::Write(const uint8* stored, uint32 count, PixelSink& sink)
{
	const PngFormat& format = *fFormat;
	for (uint32 i = 0; i < count; i++, stored += fStride) {
		// unfilter treats every value past kAverage as Paeth, so an unknown one has to be stopped
		// here.
		if (stored[0] > kPaeth)
			return false;
		fUnfilter(stored[0], stored + 1, fPrevious, fCurrent, fSamples);
		// fNext carries on between calls, so one batch of rows continues where the last ended.
		uint8* out = sink.Row(int32(fNext++));
		fPack(fCurrent, out, format.width, format);
		// Gamma goes onto the packed pixels and not into fCurrent, because the next row is
		// predicted from samples without gamma.
		if (format.gamma)
			ApplyPngGamma(format.gamma, out, format.width);
		std::swap(fPrevious, fCurrent);
	}
	return true;
}

// Works in place and leaves the fourth byte, alpha, as it is.
void ApplyPngGamma(const uint8* table, uint8* pixels, size_t count)
{
	for (size_t i = 0; i < count; i++, pixels += 4) {
		pixels[0] = table[pixels[0]];
		pixels[1] = table[pixels[1]];
		pixels[2] = table[pixels[2]];
	}
}

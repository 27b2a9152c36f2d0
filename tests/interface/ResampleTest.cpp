// The area shrink against a reference computed in doubles (the mean of what each destination
// pixel covers, over the backdrop where the picture has alpha), for whole-pixel copies and
// fractional steps, opaque and premultiplied pictures; halving in bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "interface/BitmapLevels.h"
#include "interface/Resample.h"

namespace {

constexpr uint32 kBackdrop = 0xff808080u;
constexpr uint32 kUntouched = 0x12345678u;

struct Picture {
	int32 width, height;
	std::vector<uint32> pixels;
	resample::Plane Plane(bool opaque) const
	{
		return resample::Plane{reinterpret_cast<const uint8*>(pixels.data()), width, height,
			width * 4, opaque};
	}
};

// Noise, so that a pixel taken from the wrong place or with the wrong weight shows. With alpha
// the colours are premultiplied; without it the top byte is noise too (it must be ignored).
Picture Noise(int32 width, int32 height, bool opaque)
{
	Picture p{width, height, std::vector<uint32>(size_t(width) * height)};
	uint32 state = 12345;
	for (uint32& px : p.pixels) {
		state = state * 1664525u + 1013904223u;
		uint32 a = opaque ? (state >> 24) : std::max<uint32>(1, state >> 24);
		uint32 r = ((state >> 16) & 0xff) * (opaque ? 255 : a) / 255;
		uint32 g = ((state >> 8) & 0xff) * (opaque ? 255 : a) / 255;
		uint32 b = (state & 0xff) * (opaque ? 255 : a) / 255;
		px = a << 24 | r << 16 | g << 8 | b;
	}
	return p;
}

double Channel(uint32 px, int shift)
{
	return double((px >> shift) & 0xff);
}

// The exact area mean at destination pixel (X, Y), composited over the backdrop.
uint32 Reference(const Picture& p, bool opaque, resample::Axis ax, resample::Axis ay, int32 X, int32 Y)
{
	double x0 = std::clamp(ax.origin + X * ax.step, 0.0, double(p.width));
	double x1 = std::clamp(ax.origin + (X + 1) * ax.step, 0.0, double(p.width));
	double y0 = std::clamp(ay.origin + Y * ay.step, 0.0, double(p.height));
	double y1 = std::clamp(ay.origin + (Y + 1) * ay.step, 0.0, double(p.height));
	// Wholly beyond an edge: that edge's pixel.
	if (x1 <= x0)
		x0 = std::min(x0, p.width - 1.0), x1 = x0 + 1;
	if (y1 <= y0)
		y0 = std::min(y0, p.height - 1.0), y1 = y0 + 1;
	double sum[4] = {}, weight = 0;
	for (int32 y = int32(y0); y < std::ceil(y1); y++)
		for (int32 x = int32(x0); x < std::ceil(x1); x++) {
			double w = (std::min(x1, x + 1.0) - std::max(x0, double(x)))
				* (std::min(y1, y + 1.0) - std::max(y0, double(y)));
			for (int c = 0; c < 4; c++)
				sum[c] += w * Channel(p.pixels[size_t(y) * p.width + x], 8 * c);
			weight += w;
		}
	uint32 out = 0xff000000u;
	double alpha = opaque ? 255 : sum[3] / weight;
	for (int c = 0; c < 3; c++) {
		double v = sum[c] / weight + Channel(kBackdrop, 8 * c) * (255 - alpha) / 255;
		out |= uint32(std::lround(std::clamp(v, 0.0, 255.0))) << (8 * c);
	}
	return out;
}

TEST(Resample, ShrinksMatchTheAreaMeanAndTouchOnlyTheirRectangle)
{
	struct Case {
		double origin, step;  // both axes
		const char* what;
	} cases[] = {
		{3, 1, "whole-pixel copy"},
		{0.5, 1, "half a pixel off at step 1"},
		{0, 2, "halving"},
		{0.3, 2.7, "fractional step"},
		{1.25, 3.917, "a 24-megapixel picture fitted to a screen"},
		{0, 8, "the largest step"},
	};
	for (bool opaque : {true, false}) {
		Picture p = Noise(211, 173, opaque);
		for (const Case& c : cases) {
			resample::Axis axis{c.origin - 2 * c.step, c.step};  // destination pixel 2 starts at origin
			// The destination: a margin of 2 pixels around the rectangle drawn, which reaches
			// a little past the picture's far edges (the nearest edge is taken there).
			int32 w = int32(p.width / c.step) + 1, h = int32(p.height / c.step) + 1;
			int32 stride = (w + 4) * 4;
			std::vector<uint32> out(size_t(w + 4) * (h + 4), kUntouched);
			resample::Shrink(p.Plane(opaque), axis, axis, reinterpret_cast<uint8*>(out.data()), stride,
				2, 2, w + 2, h + 2, kBackdrop);
			int32 bad = 0;
			for (int32 Y = 0; Y < h + 4; Y++)
				for (int32 X = 0; X < w + 4; X++) {
					uint32 got = out[size_t(Y) * (w + 4) + X];
					bool inside = X >= 2 && Y >= 2 && X < w + 2 && Y < h + 2;
					if (!inside) {
						bad += got != kUntouched;
						continue;
					}
					uint32 want = Reference(p, opaque, axis, axis, X, Y);
					for (int s = 0; s < 32; s += 8)
						if (std::fabs(Channel(got, s) - Channel(want, s)) > 1) {
							bad++;
							break;
						}
				}
			EXPECT_EQ(bad, 0) << c.what << (opaque ? ", opaque" : ", with alpha");
		}
	}
}

TEST(Resample, RefusesStepsItDoesNotTake)
{
	Picture p = Noise(64, 64, true);
	std::vector<uint32> out(64 * 64, kUntouched);
	for (double step : {0.5, 8.5, double(NAN)}) {
		resample::Axis axis{0, step};
		EXPECT_FALSE(resample::Takes(axis, axis)) << step;
		resample::Shrink(p.Plane(true), axis, axis, reinterpret_cast<uint8*>(out.data()), 64 * 4, 0, 0, 8, 8,
			kBackdrop);
	}
	EXPECT_EQ(std::count(out.begin(), out.end(), kUntouched), 64 * 64);
}

TEST(Resample, HalvingInBandsMatchesOneRowAtATime)
{
	// Tall and odd-sized, so that many bands run and the last row and column stand alone.
	Picture p = Noise(37, 1001, false);
	int32 w = 19, h = 501;
	std::vector<uint32> out(size_t(w) * h);
	halve_pixels(reinterpret_cast<const uint8*>(p.pixels.data()), p.width, p.height, p.width * 4,
		reinterpret_cast<uint8*>(out.data()), w * 4);
	int32 bad = 0;
	for (int32 y = 0; y < h; y++)
		for (int32 x = 0; x < w; x++) {
			int32 x1 = std::min(2 * x + 1, p.width - 1), y1 = std::min(2 * y + 1, p.height - 1);
			uint32 q[4] = {p.pixels[size_t(2 * y) * p.width + 2 * x], p.pixels[size_t(2 * y) * p.width + x1],
				p.pixels[size_t(y1) * p.width + 2 * x], p.pixels[size_t(y1) * p.width + x1]};
			for (int s = 0; s < 32; s += 8) {
				uint32 sum = 2;
				for (uint32 v : q)
					sum += (v >> s) & 0xff;
				bad += ((out[size_t(y) * w + x] >> s) & 0xff) != sum / 4;
			}
		}
	EXPECT_EQ(bad, 0);
}

}  // namespace

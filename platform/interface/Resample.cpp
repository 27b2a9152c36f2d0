#include "interface/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/BandPool.h"

namespace resample {

namespace {

// Coverage is measured in 1/256 of a plane pixel, and the weights of the plane pixels under one
// destination pixel add up to 256: a row of 16-bit sums then holds a mean with eight bits of
// fraction, and no sum can overflow.
constexpr int64 kFraction = 256;
constexpr int32 kWeightSum = 256;
// A span of kMaxStep pixels starting anywhere touches at most this many pixels (one more for
// the rounding of its ends).
constexpr int32 kMaxTaps = int32(kMaxStep) + 2;
// Bands have at least this many rows: a band costs a few microseconds to hand out.
constexpr int32 kMinBandRows = 8;

// The plane pixels under one destination pixel along one axis, and their weights.
struct Taps {
	int32 first = 0;
	int32 count = 0;
	uint16 weight[kMaxTaps] = {};
};

// The pixels of a plane `size` pixels long under the destination pixel X of `axis`. Both ends
// come from the same formula as the neighbours' ends, so neighbours share their boundary exactly.
Taps TapsOf(Axis axis, int32 X, int32 size)
{
	double limit = double(size);
	double a = std::clamp(axis.origin + double(X) * axis.step, -1.0, limit + 1);
	double b = std::clamp(axis.origin + double(X + 1) * axis.step, -1.0, limit + 1);
	int64 end = int64(size) * kFraction;
	int64 lo = std::clamp<int64>(std::llround(a * kFraction), 0, end);
	int64 hi = std::clamp<int64>(std::llround(b * kFraction), 0, end);
	Taps t;
	t.count = 1;
	if (hi <= lo) {
		// Wholly beyond an edge: that edge's pixel.
		t.first = lo >= end ? size - 1 : int32(lo / kFraction);
		t.weight[0] = kWeightSum;
		return t;
	}
	t.first = int32(lo / kFraction);
	t.count = std::min(kMaxTaps, int32((hi - 1) / kFraction) - t.first + 1);
	int64 total = hi - lo;
	int32 sum = 0, largest = 0;
	int64 largestCover = -1;
	for (int32 k = 0; k < t.count; k++) {
		int64 from = std::max(lo, int64(t.first + k) * kFraction);
		int64 to = std::min(hi, int64(t.first + k + 1) * kFraction);
		int64 cover = to - from;
		int32 w = int32((cover * kWeightSum * 2 + total) / (2 * total));
		t.weight[k] = uint16(w);
		sum += w;
		if (cover > largestCover) {
			largestCover = cover;
			largest = k;
		}
	}
	// The rounding's remainder goes to the pixel covered most, so the weights add up exactly.
	t.weight[largest] = uint16(int32(t.weight[largest]) + kWeightSum - sum);
	return t;
}

// acc = w * row (first) or acc += w * row, for n bytes: a plain loop the compiler vectorises.
void Accumulate(uint16* __restrict acc, const uint8* __restrict row, int32 n, uint16 w, bool first)
{
	if (first) {
		for (int32 i = 0; i < n; i++)
			acc[i] = uint16(w * row[i]);
	} else {
		for (int32 i = 0; i < n; i++)
			acc[i] = uint16(acc[i] + w * row[i]);
	}
}

inline uint32 Div255(uint32 v)
{
	v += 128;
	return (v + (v >> 8)) >> 8;
}

// A premultiplied pixel over the opaque backdrop.
inline uint32 Over(uint32 b, uint32 g, uint32 r, uint32 a, uint32 backdrop)
{
	uint32 keep = 255 - a;
	b += Div255((backdrop & 0xff) * keep);
	g += Div255(((backdrop >> 8) & 0xff) * keep);
	r += Div255(((backdrop >> 16) & 0xff) * keep);
	return 0xff000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

struct Job {
	const Plane* from;
	Axis y;
	const std::vector<Taps>* columns;
	int32 columnBegin, columnEnd;
	uint8* to;
	int32 toStride, x0, y0;
	uint32 backdrop;
};

// Destination rows [rowBegin, rowEnd): each one sums its plane rows into a row of 16-bit means,
// then each destination pixel sums its columns of that row.
void ShrinkRows(const Job& job, int32 rowBegin, int32 rowEnd)
{
	const Plane& from = *job.from;
	int32 n = (job.columnEnd - job.columnBegin) * 4;
	std::vector<uint16> acc(static_cast<size_t>(n));
	for (int32 Y = rowBegin; Y < rowEnd; Y++) {
		Taps rows = TapsOf(job.y, Y, from.height);
		for (int32 k = 0; k < rows.count; k++) {
			const uint8* row = from.pixels + size_t(rows.first + k) * size_t(from.stride)
				+ size_t(job.columnBegin) * 4;
			Accumulate(acc.data(), row, n, rows.weight[k], k == 0);
		}
		uint32* out = reinterpret_cast<uint32*>(job.to + size_t(Y) * size_t(job.toStride)) + job.x0;
		const std::vector<Taps>& columns = *job.columns;
		for (size_t X = 0; X < columns.size(); X++) {
			const Taps& c = columns[X];
			const uint16* p = acc.data() + size_t(c.first - job.columnBegin) * 4;
			uint32 s0 = 1u << 15, s1 = 1u << 15, s2 = 1u << 15, s3 = 1u << 15;
			for (int32 k = 0; k < c.count; k++, p += 4) {
				uint32 w = c.weight[k];
				s0 += w * p[0];
				s1 += w * p[1];
				s2 += w * p[2];
				s3 += w * p[3];
			}
			uint32 b = s0 >> 16, g = s1 >> 16, r = s2 >> 16, a = s3 >> 16;
			out[X] = from.opaque ? (0xff000000u | r << 16 | g << 8 | b) : Over(b, g, r, a, job.backdrop);
		}
	}
}

// The mapping is whole pixels at a step of 1 and [x0, x1) x [y0, y1) lies inside the plane:
// the pixels are copied.
void CopyRows(const Plane& from, int32 dx, int32 dy, uint8* to, int32 toStride, int32 x0,
	int32 x1, int32 rowBegin, int32 rowEnd, uint32 backdrop)
{
	int32 n = x1 - x0;
	for (int32 Y = rowBegin; Y < rowEnd; Y++) {
		const uint32* in = reinterpret_cast<const uint32*>(from.pixels
			+ size_t(Y + dy) * size_t(from.stride)) + (x0 + dx);
		uint32* out = reinterpret_cast<uint32*>(to + size_t(Y) * size_t(toStride)) + x0;
		if (from.opaque) {
			for (int32 i = 0; i < n; i++)
				out[i] = in[i] | 0xff000000u;
		} else {
			for (int32 i = 0; i < n; i++) {
				uint32 p = in[i];
				out[i] = (p >> 24) == 255 ? p
					: Over(p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff, p >> 24, backdrop);
			}
		}
	}
}

bool WholePixels(double v)
{
	return v == std::floor(v) && std::fabs(v) < double(1 << 30);
}

}  // namespace

bool Takes(Axis x, Axis y)
{
	return x.step >= 1 && y.step >= 1 && x.step <= kMaxStep && y.step <= kMaxStep
		&& std::isfinite(x.origin) && std::isfinite(y.origin);
}

void Shrink(const Plane& from, Axis x, Axis y, uint8* to, int32 toStride, int32 x0, int32 y0,
	int32 x1, int32 y1, uint32 backdrop)
{
	if (!Takes(x, y) || x1 <= x0 || y1 <= y0 || from.width <= 0 || from.height <= 0)
		return;
	if (x.step == 1 && y.step == 1 && WholePixels(x.origin) && WholePixels(y.origin)) {
		int64 dx = int64(x.origin), dy = int64(y.origin);
		if (x0 + dx >= 0 && x1 + dx <= from.width && y0 + dy >= 0 && y1 + dy <= from.height) {
			band_pool::Run(y1 - y0, kMinBandRows, [&](int32 begin, int32 end) {
				CopyRows(from, int32(dx), int32(dy), to, toStride, x0, x1, y0 + begin, y0 + end,
					backdrop);
			});
			return;
		}
	}
	std::vector<Taps> columns(size_t(x1 - x0));
	for (int32 X = x0; X < x1; X++)
		columns[size_t(X - x0)] = TapsOf(x, X, from.width);
	Job job{&from, y, &columns, columns.front().first,
		columns.back().first + columns.back().count, to, toStride, x0, y0, backdrop};
	band_pool::Run(y1 - y0, kMinBandRows, [&](int32 begin, int32 end) {
		ShrinkRows(job, y0 + begin, y0 + end);
	});
}

}  // namespace resample

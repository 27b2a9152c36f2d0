// Drawing speed and quality: DrawBitmap of a 6000 x 4000 picture into a 1000 x 667 view at the
// fit factor (the first draw with the levels it builds, then redraws), the first draw of a new
// picture as a step shows it on a 1920 x 1080 screen (6000 x 4000 in Max mode, 1920 x 1080 at
// 100 %), presenting a full 1920 x 1080 window, and the aliasing of a downscaled zone plate
// (PSNR against an area average).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "display/DisplayBackend.h"
#include "display/headless/HeadlessBackend.h"
#include "display/sdl/SdlBackend.h"
#include "graphics/Bitmap.h"
#include "interface/Painter.h"

namespace {

constexpr int32 kPictureWidth = 6000, kPictureHeight = 4000;
constexpr int32 kViewWidth = 1000, kViewHeight = 667;

std::unique_ptr<BBitmap> Photo(int32 width, int32 height)
{
	auto b = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int32 y = 0; y < height; y++) {
		auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(b->Bits()) + size_t(y) * b->BytesPerRow());
		for (int32 x = 0; x < width; x++)
			row[x] = 0xff000000u | (uint32(x * 7 + y) & 0xff) << 16 | (uint32(x ^ y) & 0xff) << 8 | uint32(y * 3);
	}
	return b;
}

struct Canvas {
	cairo_surface_t* surface;
	cairo_t* cr;
	Canvas(int32 w, int32 h)
	{
		surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
		cr = cairo_create(surface);
	}
	~Canvas()
	{
		cairo_destroy(cr);
		cairo_surface_destroy(surface);
	}
};

void DrawFit(cairo_t* cr, const BBitmap* b)
{
	float factor = float(kViewWidth - 1) / float(kPictureWidth - 1);
	BRect dst(0, 0, kViewWidth - 1, kViewHeight - 1);
	BRect src(0, 0, dst.right / factor, dst.bottom / factor);
	painter::DrawBitmap(cr, b, src, dst);
}

void BM_FirstDrawAtFitFactor(benchmark::State& state)
{
	Canvas canvas(kViewWidth, kViewHeight);
	for (auto _ : state) {
		state.PauseTiming();
		std::unique_ptr<BBitmap> b = Photo(kPictureWidth, kPictureHeight);
		state.ResumeTiming();
		DrawFit(canvas.cr, b.get());
		cairo_surface_flush(canvas.surface);
		state.PauseTiming();
		b.reset();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_FirstDrawAtFitFactor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RedrawAtFitFactor(benchmark::State& state)
{
	Canvas canvas(kViewWidth, kViewHeight);
	std::unique_ptr<BBitmap> b = Photo(kPictureWidth, kPictureHeight);
	DrawFit(canvas.cr, b.get());
	for (auto _ : state) {
		DrawFit(canvas.cr, b.get());
		cairo_surface_flush(canvas.surface);
	}
	state.counters["redraws_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RedrawAtFitFactor)->Unit(benchmark::kMillisecond);

// The view of a window fitted to a 1920 x 1080 screen: 1533 x 1022 for a 6000 x 4000 picture in
// Max mode (the factor the window computes), 1816 x 1021 for a 1920 x 1080 picture in Max mode
// and 1901 x 1022 at 100 %.
void BM_FirstDrawOfAStep(benchmark::State& state)
{
	const int32 width = int32(state.range(0)), height = int32(state.range(1));
	const float factor = state.range(2) / 10000.0f;
	const int32 viewWidth = std::min(1901, int32(width * factor)), viewHeight = std::min(1022, int32(height * factor));
	Canvas canvas(viewWidth, viewHeight);
	std::unique_ptr<BBitmap> b = Photo(width, height);
	for (auto _ : state) {
		// A new picture each time: whatever the last draw attached to the bitmap goes.
		b->SetAttachment(nullptr);
		BRect dst(0, 0, viewWidth - 1, viewHeight - 1);
		BRect src(0, 0, dst.right / factor, dst.bottom / factor);
		painter::DrawBitmap(canvas.cr, b.get(), src, dst);
		cairo_surface_flush(canvas.surface);
	}
}
BENCHMARK(BM_FirstDrawOfAStep)->Args({6000, 4000, 2553})->Args({1920, 1080, 9460})->Args({1920, 1080, 10000})->Unit(benchmark::kMillisecond);

// Presents a full 1920 x 1080 window through SDL when a display is reachable, else through the
// headless backend (which only copies).
void BM_PresentFullWindow(benchmark::State& state)
{
	bool real = getenv("DISPLAY") != nullptr;
	std::unique_ptr<display::Backend> backend = real ? display::MakeSdlBackend()
													 : display::MakeHeadlessBackend();
	std::string error;
	if (backend->Open(&error) != B_OK) {
		state.SkipWithError(error.c_str());
		return;
	}
	display::WindowLayout layout;
	layout.frame = display::PixelRect{0, 0, 1920, 1080};
	layout.title = "present";
	backend->CreateWindow(1, layout);
	backend->SetVisible(1, true);
	display::Surface surface;
	surface.Resize(1920, 1080);
	std::vector<display::PixelRect> all = {display::PixelRect{0, 0, 1920, 1080}};
	for (auto _ : state) {
		std::lock_guard<std::mutex> hold(surface.lock);
		backend->Present(1, surface, all);
	}
	state.SetLabel(backend->Name());
	backend->DestroyWindow(1);
	backend->Close();
}
BENCHMARK(BM_PresentFullWindow)->Unit(benchmark::kMillisecond);

// A zone plate: rings whose frequency rises towards the edges, the worst case for aliasing.
std::unique_ptr<BBitmap> ZonePlate(int32 side)
{
	auto b = std::make_unique<BBitmap>(BRect(0, 0, side - 1, side - 1), B_RGB32);
	double k = M_PI / side;
	for (int32 y = 0; y < side; y++) {
		auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(b->Bits()) + size_t(y) * b->BytesPerRow());
		for (int32 x = 0; x < side; x++) {
			double dx = x - side / 2.0, dy = y - side / 2.0;
			uint32 v = uint32(std::lround(127.5 + 127.5 * std::cos(k * (dx * dx + dy * dy))));
			row[x] = 0xff000000u | v << 16 | v << 8 | v;
		}
	}
	return b;
}

// The mean of the source over each destination pixel's footprint: what a perfect shrink shows.
std::vector<double> AreaAverage(const BBitmap* b, int32 outSide, double step)
{
	std::vector<double> out(size_t(outSide) * outSide);
	auto at = [&](int32 x, int32 y) {
		return double(reinterpret_cast<const uint32*>(static_cast<const uint8*>(b->Bits())
			+ size_t(y) * b->BytesPerRow())[x] & 0xff);
	};
	for (int32 oy = 0; oy < outSide; oy++)
		for (int32 ox = 0; ox < outSide; ox++) {
			double x0 = ox * step, x1 = (ox + 1) * step, y0 = oy * step, y1 = (oy + 1) * step;
			double sum = 0, weight = 0;
			for (int32 y = int32(y0); y < std::min(double(b->Height()), std::ceil(y1)); y++) {
				double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
				for (int32 x = int32(x0); x < std::min(double(b->Width()), std::ceil(x1)); x++) {
					double w = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
					sum += w * at(x, y);
					weight += w;
				}
			}
			out[size_t(oy) * outSide + ox] = weight > 0 ? sum / weight : 0;
		}
	return out;
}

double Psnr(cairo_surface_t* s, const std::vector<double>& reference, int32 side)
{
	cairo_surface_flush(s);
	const uint8* data = cairo_image_surface_get_data(s);
	int stride = cairo_image_surface_get_stride(s);
	double sum = 0;
	for (int32 y = 0; y < side; y++)
		for (int32 x = 0; x < side; x++) {
			double d = double(data[size_t(y) * stride + 4 * x]) - reference[size_t(y) * side + x];
			sum += d * d;
		}
	double mse = sum / (double(side) * side);
	return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
}

void BM_ZonePlateShrinkQuality(benchmark::State& state)
{
	const int32 side = 2400, outSide = int32(state.range(0));
	std::unique_ptr<BBitmap> plate = ZonePlate(side);
	double step = double(side) / outSide;
	std::vector<double> reference = AreaAverage(plate.get(), outSide, step);
	Canvas ours(outSide, outSide), plain(outSide, outSide);
	for (auto _ : state) {
		BRect dst(0, 0, outSide - 1, outSide - 1);
		painter::DrawBitmap(ours.cr, plate.get(), BRect(0, 0, (outSide - 1) * step, (outSide - 1) * step), dst);
	}
	// Plain bilinear sampling of the full picture, for comparison.
	cairo_surface_t* full = cairo_image_surface_create_for_data(static_cast<unsigned char*>(plate->Bits()),
		CAIRO_FORMAT_RGB24, side, side, plate->BytesPerRow());
	cairo_pattern_t* p = cairo_pattern_create_for_surface(full);
	cairo_matrix_t m;
	cairo_matrix_init_scale(&m, step, step);
	cairo_pattern_set_matrix(p, &m);
	cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
	cairo_set_source(plain.cr, p);
	cairo_paint(plain.cr);
	cairo_pattern_destroy(p);
	cairo_surface_destroy(full);
	state.counters["psnr_db"] = Psnr(ours.surface, reference, outSide);
	state.counters["bilinear_psnr_db"] = Psnr(plain.surface, reference, outSide);
}
BENCHMARK(BM_ZonePlateShrinkQuality)->Arg(400)->Arg(700)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// One 24-megapixel JPEG decoded by one decoder and in bands, by each way bands can start, in
// wall time and in CPU time of the whole process (every band's thread counted). The pictures:
// a 6000 x 4000 4:2:0 file made at start (quality 90), the same coefficients with a restart
// marker at every row of blocks, and, when GP_BENCH_JPEG names one, a file of the viewer's
// benchmark set (also given markers the same way).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "translation/JpegBands.h"
#include "BenchPictures.h"

namespace {

using bench_pictures::Bytes;

// The same coefficients with a restart marker at every row of blocks (lossless).
Bytes with_restarts(const Bytes& jpeg)
{
	jpeg_decompress_struct in;
	jpeg_compress_struct out;
	jpeg_error_mgr inErr, outErr;
	in.err = jpeg_std_error(&inErr);
	out.err = jpeg_std_error(&outErr);
	jpeg_create_decompress(&in);
	jpeg_create_compress(&out);
	jpeg_mem_src(&in, jpeg.data(), (unsigned long)jpeg.size());
	jpeg_read_header(&in, TRUE);
	jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&out, &buffer, &size);
	jpeg_copy_critical_parameters(&in, &out);
	out.restart_in_rows = 1;
	jpeg_write_coefficients(&out, coefficients);
	jpeg_finish_compress(&out);
	jpeg_destroy_compress(&out);
	jpeg_finish_decompress(&in);
	jpeg_destroy_decompress(&in);
	Bytes result(buffer, buffer + size);
	free(buffer);
	return result;
}

struct Pictures {
	Bytes made, madeMarked, set, setMarked;
	Pictures()
	{
		made = bench_pictures::SyntheticJpeg(6000, 4000);
		madeMarked = with_restarts(made);
		if (const char* path = getenv("GP_BENCH_JPEG")) {
			set = bench_pictures::ReadFile(path);
			if (!set.empty())
				setMarked = with_restarts(set);
		}
	}
};

Pictures& pictures()
{
	static Pictures p;
	return p;
}

const Bytes& picture(int which)
{
	Pictures& p = pictures();
	const Bytes* all[] = {&p.made, &p.madeMarked, &p.set, &p.setMarked};
	return *all[which];
}

const char* kNames[] = {"made", "made, markers", "set", "set, markers"};

void one_decoder(benchmark::State& state)
{
	const Bytes& jpeg = picture(int(state.range(0)));
	if (jpeg.empty()) {
		state.SkipWithError("no GP_BENCH_JPEG");
		return;
	}
	state.SetLabel(kNames[state.range(0)]);
	tjhandle tj = tjInitDecompress();
	int w, h, sub, space;
	tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space);
	Bytes pixels(size_t(w) * h * 4);
	for (auto _ : state) {
		if (tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), w, 0, h, TJPF_BGRA, 0) != 0)
			state.SkipWithError("tjDecompress2");
		benchmark::DoNotOptimize(pixels.data());
	}
	tjDestroy(tj);
}

// range(0): the picture; range(1): the route (JpegBandRoute); range(2): at most so many bands
// (0: the default limits).
void bands(benchmark::State& state)
{
	const Bytes& jpeg = picture(int(state.range(0)));
	if (jpeg.empty()) {
		state.SkipWithError("no GP_BENCH_JPEG");
		return;
	}
	const char* routes[] = {"any", "restarts", "row starts", "rereading"};
	state.SetLabel(std::string(kNames[state.range(0)]) + ", " + routes[state.range(1)] + ", "
		+ (state.range(2) ? std::to_string(state.range(2)) + " bands" : "default limits"));
	tjhandle tj = tjInitDecompress();
	int w, h, sub, space;
	tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space);
	tjDestroy(tj);
	Bytes pixels(size_t(w) * h * 4);
	JpegBandLimits limits;
	limits.route = JpegBandRoute(state.range(1));
	if (state.range(2) != 0) {
		limits.maxBands = limits.maxBandsFromRestarts = limits.maxBandsFromRowStarts =
			unsigned(state.range(2));
	}
	for (auto _ : state) {
		if (!DecodeJpegInBands(jpeg.data(), jpeg.size(), pixels.data(), size_t(w) * 4, w, h, limits))
			state.SkipWithError("not taken");
		benchmark::DoNotOptimize(pixels.data());
	}
}

}  // namespace

BENCHMARK(one_decoder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()
	->MeasureProcessCPUTime();
// Default limits on each picture, then each route with 2, 3 and 4 bands.
BENCHMARK(bands)
	->ArgsProduct({{0, 2}, {3, 2}, {2, 3, 4}})
	->ArgsProduct({{1, 3}, {1}, {2, 3, 4}})
	->ArgsProduct({{0, 1, 2, 3}, {0}, {0}})
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->MeasureProcessCPUTime();

BENCHMARK_MAIN();

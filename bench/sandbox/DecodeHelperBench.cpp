// What decoding in a helper process costs per picture against decoding the same file in
// process, in the same run: the descriptor's trip, the memfd, its seals and the viewer's mapping
// of it. Also the time from starting a helper to its first decoded picture (its loading of
// every decoder module and its lock-down), which the viewer spends in the background.
//
// Files: the viewer benchmark's sets (bench/viewer/make-fixtures.py, in $GP_BENCH_SETS or
// /tmp/gp-bench/sets): the first 24-megapixel and the first 2-megapixel JPEG; and a 16 x 16
// picture written here, whose decode costs next to nothing, so that its row is the fixed cost.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "sandbox/DecoderPool.h"
#include "translation/DecodeService.h"
#include "translation/TranslationUtils.h"

namespace {

std::string sets()
{
	const char* dir = getenv("GP_BENCH_SETS");
	return dir != nullptr ? dir : "/tmp/gp-bench/sets";
}

std::string tiny()
{
	static std::string path = [] {
		std::string p = "/tmp/gp-decode-helper-bench-tiny.pam";
		std::string pam = "P7\nWIDTH 16\nHEIGHT 16\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
		pam.append(16 * 16 * 3, '\x40');
		std::ofstream(p, std::ios::binary) << pam;
		return p;
	}();
	return path;
}

std::string file_of(int which)
{
	switch (which) {
		case 0: return sets() + "/jpeg24/p00.jpg";
		case 1: return sets() + "/jpeg2/p00.jpg";
		default: return tiny();
	}
}

const char* label_of(int which)
{
	return which == 0 ? "JPEG 6000x4000" : which == 1 ? "JPEG 1920x1080" : "16x16 picture";
}

// The helper of the build the benchmark was built in.
std::string helper_program()
{
	return GP_HELPER_PROGRAM;
}

DecoderPool& pool()
{
	static DecoderPool* p = [] {
		DecoderPool::Options options;
		options.program = helper_program();
		options.arguments.push_back(kBuiltInOnlyArgument);
		options.helpers = 1;
		return new DecoderPool(options);
	}();
	return *p;
}

bool readable(const std::string& path, benchmark::State& state)
{
	if (access(path.c_str(), R_OK) == 0)
		return true;
	state.SkipWithError(("no " + path + " (bench/viewer/make-fixtures.py makes it)").c_str());
	return false;
}

void BM_InProcess(benchmark::State& state)
{
	std::string path = file_of(int(state.range(0)));
	if (!readable(path, state))
		return;
	for (auto _ : state) {
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		if (!bitmap)
			state.SkipWithError("not decoded");
	}
	state.SetLabel(label_of(int(state.range(0))));
}

void BM_Helper(benchmark::State& state)
{
	std::string path = file_of(int(state.range(0)));
	if (!readable(path, state))
		return;
	for (auto _ : state) {
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		DecodeStatus status;
		std::unique_ptr<BBitmap> bitmap(pool().Decode(fd, &status));
		close(fd);
		if (!bitmap)
			state.SkipWithError("not decoded");
	}
	state.SetLabel(label_of(int(state.range(0))));
}

// A fresh helper each time: from its start to its first picture; with every module (range 0)
// or for the built-in formats only (range 1), as the viewer's first picture is.
void BM_HelperStartToFirstPicture(benchmark::State& state)
{
	std::string path = tiny();
	for (auto _ : state) {
		DecoderPool::Options options;
		options.program = helper_program();
		if (state.range(0) == 1)
			options.arguments.push_back(kBuiltInOnlyArgument);
		DecoderPool fresh(options);
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		DecodeStatus status;
		std::unique_ptr<BBitmap> bitmap(fresh.Decode(fd, &status));
		close(fd);
		if (!bitmap)
			state.SkipWithError("not decoded");
	}
	state.SetLabel(state.range(0) == 1 ? "built-in formats" : "every module");
}

}  // namespace

BENCHMARK(BM_InProcess)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Helper)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HelperStartToFirstPicture)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
	// The kit's own entry point decodes in process here; the pool above is the helper.
	setenv("GLIMMERPIX_DECODE", "in-process", 1);
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}

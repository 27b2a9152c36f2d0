// Our GetBitmapFile beside the raw library decoding the same file into a reused buffer, on
// pictures made at start (a 24-megapixel JPEG, 6-megapixel PNGs of 8- and 16-bit samples, a
// 12-megapixel HEIC, WebP and AVIF), and refusing 10,000 files that are not pictures beside reading their
// first 4 KiB. The 16-bit PNG is also decoded by the translator's streaming route alone.
// Both sides read the file from the page cache on every iteration.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <libheif/heif.h>
#include <spng.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "translation/PngRoutes.h"
#include "translation/TranslationUtils.h"
#include "BenchPictures.h"

namespace {

using bench_pictures::Bytes;
using bench_pictures::ReadFile;
using bench_pictures::SyntheticJpeg;
using bench_pictures::SyntheticRgb;
// The constructor of Files writes this many notes and both refusal benchmarks walk through them
// all, so one iteration there stands for 10,000 files: a reported 50 ms would be 5 microseconds a
// file.
constexpr int kNonPictures = 10000;

void write_file(const std::string& path, const Bytes& bytes)
{
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before anything reads it back.
	std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}


// The callback libheif writes through: `out` is the pointer given to heif_context_write, here a
// Bytes. Adding at the end, not assigning, keeps earlier pieces should it be called more than
// once.
heif_error append(heif_context*, const void* data, size_t size, void* out)
{
	auto* bytes = static_cast<Bytes*>(out);
	bytes->insert(bytes->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
	return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The inputs on disk, in a temporary folder of their own: the constructor writes them and the
// destructor removes the folder with them. The paths are set before the Make functions run, since
// those write to them.
struct Files {
	std::string dir, jpeg, png, png16, heic, avif, webp, junk;

	Files()
	{
		// An array, not a pointer to the literal, because mkdtemp replaces the X's in place.
		char tmpl[] = "/tmp/gp-bench-XXXXXX";
		dir = mkdtemp(tmpl);
		jpeg = dir + "/big.jpg";
		png = dir + "/big.png";
		png16 = dir + "/big16.png";
		heic = dir + "/big.heic";
		avif = dir + "/big.avif";
		webp = dir + "/big.webp";
		junk = dir + "/junk";
		MakeJpeg(6000, 4000);
		MakePng(3000, 2000);
		MakePng16(3000, 2000);
		MakeHeif(heic, heif_compression_HEVC, 4000, 3000);
		MakeHeif(avif, heif_compression_AV1, 4000, 3000);
		MakeWebP(4000, 3000);
		mkdir(junk.c_str(), 0700);
		// 8192 bytes are twice what the 4 KiB benchmark reads, so its buffer can be filled from
		// each note. The notes hold nothing but the letter t under a .png name, so only their
		// content tells that they are not pictures.
		std::string text(8192, 't');
		for (int i = 0; i < kNonPictures; i++)
			write_file(junk + "/note" + std::to_string(i) + ".png", Bytes(text.begin(), text.end()));
	}
	~Files() { system(("rm -rf '" + dir + "'").c_str()); }

	void MakeJpeg(int w, int h) { write_file(jpeg, SyntheticJpeg(w, h)); }
	void MakePng(int w, int h)
	{
		Bytes rgb = SyntheticRgb(w, h);
		spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
		spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
		spng_ihdr ihdr = {uint32_t(w), uint32_t(h), 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
		spng_set_ihdr(ctx, &ihdr);
		spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
		size_t length = 0;
		int error = 0;
		// The finished buffer passes to the caller, so it is released with free(), apart from the
		// context.
		auto* out = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
		write_file(png, Bytes(out, out + length));
		free(out);
		spng_ctx_free(ctx);
	}
	// 16-bit RGB noise over gradients, tagged with sRGB's gamma and primaries as cameras'
	// raw converters write them.
	void MakePng16(int w, int h)
	{
		Bytes rgb(size_t(w) * h * 6);
		// A fixed seed, so that each run encodes the same samples.
		uint32_t seed = 7;
		for (int y = 0; y < h; y++) {
			for (int x = 0; x < w; x++) {
				for (int c = 0; c < 3; c++) {
					seed = seed * 1664525u + 1013904223u;
					// The product is taken in unsigned 32 bits and has room: at 3000 x 2000 the
					// largest sum is 3 * 2999 + 1999 = 10996, times 65535 about 721 million.
					// Divided by 15000 that gives 48041, and the ten noise bits add at most 1023,
					// so v stays at or below 49064. A much larger picture needs this worked out
					// again.
					uint32_t v = uint32_t((x * (c + 1) + y * (3 - c)) * 65535u / (3 * (w + h))) + (seed >> 22);
					uint8_t* p = &rgb[(size_t(y) * w + x) * 6 + 2 * c];
					p[0] = uint8_t(std::min(v, 65535u) >> 8);
					p[1] = uint8_t(v);
				}
			}
		}
		spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
		spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
		spng_ihdr ihdr = {uint32_t(w), uint32_t(h), 16, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0};
		spng_set_ihdr(ctx, &ihdr);
		// PNG stores gamma and chromaticities as integers scaled by 100000: 45455 is 0.45455,
		// about 1/2.2, and 31270 below is a white point x of 0.3127. Both are set before the
		// encode call, which writes the chunks.
		spng_set_gama_int(ctx, 45455);
		spng_chrm_int chrm = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
		spng_set_chrm_int(ctx, &chrm);
		spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
		size_t length = 0;
		int error = 0;
		auto* out = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
		write_file(png16, Bytes(out, out + length));
		free(out);
		spng_ctx_free(ctx);
	}
	void MakeWebP(int w, int h)
	{
		Bytes rgb = SyntheticRgb(w, h);
		uint8_t* out = nullptr;
		// libwebp allocates the output itself, hence WebPFree and not free() once the bytes are
		// copied.
		size_t length = WebPEncodeRGB(rgb.data(), w, h, w * 3, 80, &out);
		write_file(webp, Bytes(out, out + length));
		WebPFree(out);
	}
	void MakeHeif(const std::string& path, heif_compression_format format, int w, int h)
	{
		heif_init(nullptr);
		Bytes rgb = SyntheticRgb(w, h);
		heif_context* ctx = heif_context_alloc();
		heif_encoder* encoder = nullptr;
		heif_context_get_encoder_for_format(ctx, format, &encoder);
		heif_encoder_set_lossy_quality(encoder, 80);
		// The result is not looked at, so an encoder that does not know this parameter simply goes
		// on without it.
		heif_encoder_set_parameter(encoder, "speed", "8");  // AV1's encoder: a fast start
		heif_image* image = nullptr;
		heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
		heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
		int stride = 0;
		// The plane's rows may be padded, so the stride comes from libheif and the rows are copied
		// one by one; a single copy of the whole picture would shear it wherever the stride is not
		// w * 3.
		uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
		for (int y = 0; y < h; y++)
			memcpy(plane + size_t(y) * stride, &rgb[size_t(y) * w * 3], size_t(w) * 3);
		heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
		Bytes out;
		heif_writer writer = {1, append};
		heif_context_write(ctx, &writer, &out);
		write_file(path, out);
		heif_image_release(image);
		heif_encoder_release(encoder);
		heif_context_free(ctx);
	}
};

// Built on the first call and destroyed at normal exit, which is when the temporary folder goes.
Files& files()
{
	static Files f;
	return f;
}

// Resident kilobytes of this process now, or at its peak since the peak was last reset.
long resident_kib(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		// Matches only at the start of a line. The field is passed with its colon, and std::stol
		// skips the blanks after it and stops at the unit: "VmRSS:   2048 kB" gives 2048. A field
		// that is not found gives 0.
		if (line.rfind(field, 0) == 0)
			return std::stol(line.substr(strlen(field)));
	}
	return 0;
}

// Besides the time: the process's CPU time (every thread), its fresh page faults, and how far
// its resident memory rose above where it stood before the first decode.
void ours(benchmark::State& state, const std::string& path)
{
	std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
	// Read after the reset and before the first decode. The library may call this function several
	// times with growing iteration counts, so each call takes its own baseline, and memory the
	// process still holds from earlier calls is not counted as a rise.
	long before = resident_kib("VmRSS:");
	rusage start;
	getrusage(RUSAGE_SELF, &start);
	for (auto _ : state) {
		// The file's reading, the bitmap's allocation and its deletion are all inside the timed
		// loop.
		BBitmap* bitmap = BTranslationUtils::GetBitmapFile(path.c_str());
		if (!bitmap)
			state.SkipWithError("not decoded");
		delete bitmap;
	}
	rusage end;
	getrusage(RUSAGE_SELF, &end);
	auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
	// User and system time of the process together, so work done on other threads counts: two
	// threads busy for 30 ms each show as 60 ms here, whatever the wall time.
	double cpu = ms(end.ru_utime) + ms(end.ru_stime) - ms(start.ru_utime) - ms(start.ru_stime);
	double n = double(state.iterations());
	state.counters["cpu_ms"] = cpu / n;
	state.counters["faults"] = double(end.ru_minflt - start.ru_minflt) / n;
	// Unlike the two counters above, this is not divided by the iterations: it is one peak for the
	// whole loop, turned from KiB into MiB.
	state.counters["peak_MiB"] = double(resident_kib("VmHWM:") - before) / 1024;
}

void BM_Jpeg_Ours(benchmark::State& state) { ours(state, files().jpeg); }
void BM_Png_Ours(benchmark::State& state) { ours(state, files().png); }
void BM_Heic_Ours(benchmark::State& state) { ours(state, files().heic); }
void BM_Avif_Ours(benchmark::State& state) { ours(state, files().avif); }
void BM_WebP_Ours(benchmark::State& state) { ours(state, files().webp); }
void BM_Png16_Ours(benchmark::State& state) { ours(state, files().png16); }
// A picture of one's own choosing: GP_BENCH_FILE=path (for instance one of the viewer
// benchmark's sets).
void BM_File_Ours(benchmark::State& state)
{
	const char* path = getenv("GP_BENCH_FILE");
	// Tested before the call below, which builds a std::string from the pointer; a null pointer
	// must not reach that.
	if (path == nullptr) {
		state.SkipWithError("GP_BENCH_FILE not set");
		return;
	}
	ours(state, path);
}

void BM_Png16_OursStreamingRoute(benchmark::State& state)
{
	for (auto _ : state) {
		Bytes png = ReadFile(files().png16);
		TranslatorResult result;
		// kStreamOnly holds the translator to its streaming route, while BM_Png16_Ours goes
		// through GetBitmapFile and leaves the choice to it. The decoder is declared after `png`,
		// so it is destroyed before the bytes it was opened on.
		std::unique_ptr<PictureDecoder> decoder = OpenPngRoute(png.data(), png.size(), PngRoute::kStreamOnly, &result);
		// Corners are inclusive, so this is 3000 x 2000, the size given to MakePng16; the two must
		// change together. A new bitmap is allocated in each iteration, inside the timing.
		BBitmap bitmap(BRect(0, 0, 2999, 1999), B_RGB32);
		if (!decoder || decoder->Decode(&bitmap) != TranslatorResult::kOk)
			state.SkipWithError("not decoded");
	}
}

void BM_Jpeg_TurboJpegIntoBgra(benchmark::State& state)
{
	tjhandle tj = tjInitDecompress();
	// The size repeats the one given to MakeJpeg. The buffer and the decompressor are made once,
	// outside the loop, so neither is part of the time.
	Bytes pixels(size_t(6000) * 4000 * 4);
	for (auto _ : state) {
		Bytes jpeg = ReadFile(files().jpeg);
		if (tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), 6000, 0, 4000, TJPF_BGRA, 0) != 0)
			state.SkipWithError("tjDecompress2");
		benchmark::DoNotOptimize(pixels.data());
	}
	tjDestroy(tj);
}

void spng_decode(benchmark::State& state, const std::string& path)
{
	// One size serves both PNGs, as both are 3000 x 2000 and the 16-bit one is also asked for as
	// RGBA8: 24,000,000 bytes.
	Bytes pixels(size_t(3000) * 2000 * 4);
	for (auto _ : state) {
		Bytes png = ReadFile(path);
		// A context serves a single picture, so making and freeing it belongs to each iteration.
		spng_ctx* ctx = spng_ctx_new(0);
		spng_set_png_buffer(ctx, png.data(), png.size());
		if (spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0) != 0)
			state.SkipWithError("spng_decode_image");
		spng_ctx_free(ctx);
		benchmark::DoNotOptimize(pixels.data());
	}
}

void BM_Png_SpngDecodeImage(benchmark::State& state) { spng_decode(state, files().png); }
void BM_Png16_SpngDecodeImage(benchmark::State& state) { spng_decode(state, files().png16); }

// libheif with its own decoders (HEVC on one thread, AV1 on dav1d's threads) into its RGB.
void libheif_decode(benchmark::State& state, const std::string& path, const char* decoder)
{
	for (auto _ : state) {
		Bytes heic = ReadFile(path);
		heif_context* ctx = heif_context_alloc();
		// The context refers to the bytes of `heic` without copying them, so they must stay alive
		// until heif_context_free at the end of the iteration.
		heif_context_read_from_memory_without_copy(ctx, heic.data(), heic.size(), nullptr);
		heif_image_handle* handle = nullptr;
		heif_context_get_primary_image_handle(ctx, &handle);
		heif_image* image = nullptr;
		heif_decoding_options* options = heif_decoding_options_alloc();
		// Names the decoder, so that the row does not depend on which one libheif would prefer
		// among those installed.
		options->decoder_id = decoder;
		if (heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options).code != heif_error_Ok)
			state.SkipWithError("heif_decode_image");
		heif_decoding_options_free(options);
		heif_image_release(image);
		heif_image_handle_release(handle);
		heif_context_free(ctx);
	}
}

void BM_Heic_LibheifDecode(benchmark::State& state) { libheif_decode(state, files().heic, "libde265"); }
void BM_Avif_LibheifDecode(benchmark::State& state) { libheif_decode(state, files().avif, "dav1d"); }

// libwebp into a reused buffer, on one thread and with its filtering thread.
void webp_decode(benchmark::State& state, bool threads)
{
	Bytes pixels(size_t(4000) * 3000 * 4);
	for (auto _ : state) {
		Bytes webp = ReadFile(files().webp);
		WebPDecoderConfig config;
		// Resets the whole configuration, so it has to come before the fields set below.
		WebPInitDecoderConfig(&config);
		config.output.colorspace = MODE_BGRA;
		// Makes libwebp write into `pixels` instead of allocating, so there is no output buffer to
		// free afterwards. Stride and size describe that memory: 16,000 bytes a row, 48,000,000 in
		// all, for the size given to MakeWebP.
		config.output.is_external_memory = 1;
		config.output.u.RGBA.rgba = pixels.data();
		config.output.u.RGBA.stride = 4000 * 4;
		config.output.u.RGBA.size = pixels.size();
		config.options.use_threads = threads ? 1 : 0;
		if (WebPDecode(webp.data(), webp.size(), &config) != VP8_STATUS_OK)
			state.SkipWithError("WebPDecode");
		benchmark::DoNotOptimize(pixels.data());
	}
}

void BM_WebP_LibwebpOneThread(benchmark::State& state) { webp_decode(state, false); }
void BM_WebP_LibwebpTwoThreads(benchmark::State& state) { webp_decode(state, true); }

void BM_NonPictures_Ours(benchmark::State& state)
{
	for (auto _ : state) {
		for (int i = 0; i < kNonPictures; i++) {
			std::string path = files().junk + "/note" + std::to_string(i) + ".png";
			// Here null is the expected answer; a bitmap means a note was taken for a picture, and
			// the run is marked as failed.
			if (BTranslationUtils::GetBitmapFile(path.c_str()))
				state.SkipWithError("a note decoded");
		}
	}
}

void BM_NonPictures_Read4KiB(benchmark::State& state)
{
	char buffer[4096];
	for (auto _ : state) {
		for (int i = 0; i < kNonPictures; i++) {
			std::string path = files().junk + "/note" + std::to_string(i) + ".png";
			int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
			// Handing the result to DoNotOptimize keeps the read from being treated as unused. The
			// path is built in the loop just as in the benchmark above, so both carry that cost.
			benchmark::DoNotOptimize(read(fd, buffer, sizeof buffer));
			close(fd);
		}
	}
}

}  // namespace

// Wall time is reported because a decoder may work on several threads, which the calling thread's
// CPU time would miss. Benchmarks run in the order registered here, so the raw library's row comes
// before ours for the same file.
BENCHMARK(BM_Jpeg_TurboJpegIntoBgra)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jpeg_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png_SpngDecodeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png16_SpngDecodeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png16_OursStreamingRoute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Png16_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_File_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic_LibheifDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Avif_LibheifDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Avif_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebP_LibwebpOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebP_LibwebpTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebP_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NonPictures_Read4KiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NonPictures_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
	// Takes the library's own options out of the arguments. A filter given there does not shorten
	// the next step: all the files are made, whichever benchmarks are picked.
	benchmark::Initialize(&argc, argv);
	files();  // the pictures are made before any timing starts
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}

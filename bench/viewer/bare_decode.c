/* The bare decode the viewers are compared with: each file read and decoded to 32-bit pixels in
 * this process, with libjpeg-turbo for JPEG, libspng for PNG and libwebp for WebP into a buffer
 * that is reused, and with libheif (its own buffers, its default threads) for HEIC and AVIF.
 *
 *   bare_decode FILE...      prints "decode_ms N" and "decode_cpu_ms N" per file (the medians
 *                            of five decodes: wall time, and CPU time of every thread) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <libheif/heif.h>
#include <spng.h>
#include <turbojpeg.h>
#include <webp/decode.h>

enum { kRuns = 5 };

static double clock_ms(clockid_t clock)
{
	struct timespec ts;
	clock_gettime(clock, &ts);
	return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static double now_ms(void)
{
	return clock_ms(CLOCK_MONOTONIC);
}

static int grow(unsigned char** pixels, size_t* capacity, size_t need)
{
	if (need > *capacity) {
		*pixels = realloc(*pixels, need);
		*capacity = need;
	}
	return *pixels != NULL;
}

static unsigned char* read_all(const char* path, size_t* size)
{
	FILE* file = fopen(path, "rb");
	if (file == NULL)
		return NULL;
	fseek(file, 0, SEEK_END);
	long length = ftell(file);
	fseek(file, 0, SEEK_SET);
	unsigned char* bytes = malloc((size_t)length);
	*size = fread(bytes, 1, (size_t)length, file);
	fclose(file);
	return bytes;
}

static int compare(const void* a, const void* b)
{
	double x = *(const double*)a, y = *(const double*)b;
	return (x > y) - (x < y);
}

/* Reading the file counts: a viewer reads it too. */
static int decode(const char* path, unsigned char** pixels, size_t* capacity)
{
	size_t size;
	unsigned char* bytes = read_all(path, &size);
	if (bytes == NULL)
		return -1;
	int ok = -1;
	if (size > 2 && bytes[0] == 0xff && bytes[1] == 0xd8) {
		tjhandle tj = tjInitDecompress();
		int w, h, sub, space;
		if (tjDecompressHeader3(tj, bytes, size, &w, &h, &sub, &space) == 0) {
			size_t need = (size_t)w * h * 4;
			if (need > *capacity) {
				*pixels = realloc(*pixels, need);
				*capacity = need;
			}
			ok = tjDecompress2(tj, bytes, size, *pixels, w, 0, h, TJPF_BGRX, 0);
		}
		tjDestroy(tj);
	} else if (size > 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WEBP", 4) == 0) {
		int w, h;
		if (WebPGetInfo(bytes, size, &w, &h) && grow(pixels, capacity, (size_t)w * h * 4))
			ok = WebPDecodeBGRAInto(bytes, size, *pixels, *capacity, w * 4) != NULL ? 0 : -1;
	} else if (size > 12 && memcmp(bytes + 4, "ftyp", 4) == 0) {
		struct heif_context* ctx = heif_context_alloc();
		struct heif_image_handle* handle = NULL;
		struct heif_image* image = NULL;
		if (heif_context_read_from_memory_without_copy(ctx, bytes, size, NULL).code == heif_error_Ok
			&& heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok
			&& heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
				   NULL).code == heif_error_Ok)
			ok = 0;
		heif_image_release(image);
		heif_image_handle_release(handle);
		heif_context_free(ctx);
	} else {
		spng_ctx* ctx = spng_ctx_new(0);
		size_t need;
		spng_set_png_buffer(ctx, bytes, size);
		if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &need) == 0) {
			if (need > *capacity) {
				*pixels = realloc(*pixels, need);
				*capacity = need;
			}
			ok = spng_decode_image(ctx, *pixels, need, SPNG_FMT_RGBA8, 0);
		}
		spng_ctx_free(ctx);
	}
	free(bytes);
	return ok;
}

int main(int argc, char** argv)
{
	unsigned char* pixels = NULL;
	size_t capacity = 0;
	for (int i = 1; i < argc; i++) {
		double times[kRuns], cpu[kRuns];
		decode(argv[i], &pixels, &capacity);  /* warm the page cache and the buffer */
		for (int r = 0; r < kRuns; r++) {
			double start = now_ms(), startCpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
			if (decode(argv[i], &pixels, &capacity) != 0) {
				fprintf(stderr, "bare_decode: cannot decode %s\n", argv[i]);
				return 1;
			}
			times[r] = now_ms() - start;
			cpu[r] = clock_ms(CLOCK_PROCESS_CPUTIME_ID) - startCpu;
		}
		qsort(times, kRuns, sizeof(double), compare);
		qsort(cpu, kRuns, sizeof(double), compare);
		printf("decode_ms %.1f\n", times[kRuns / 2]);
		printf("decode_cpu_ms %.1f\n", cpu[kRuns / 2]);
	}
	free(pixels);
	return 0;
}

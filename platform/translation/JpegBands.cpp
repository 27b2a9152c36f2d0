#include "translation/JpegBands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "support/BandPool.h"

namespace {

// What passing over the rows above a band costs, as a share of decoding them: the entropy-coded
// data, about half of the work for a photo's worth of detail (measured on a 24-megapixel one).
constexpr double kPassShare = 0.55;

struct Failure {
	jpeg_error_mgr manager;
	jmp_buf escape;
};

void Escape(j_common_ptr info)
{
	longjmp(reinterpret_cast<Failure*>(info->err)->escape, 1);
}

// Warnings (damaged data the library worked around) are counted, never printed.
void Note(j_common_ptr info, int level)
{
	if (level < 0)
		info->err->num_warnings++;
}

void Silent(j_common_ptr) {}

// One decoder, kept apart from the others.
class BandDecoder {
public:
	BandDecoder()
	{
		fInfo.err = jpeg_std_error(&fFailure.manager);
		fFailure.manager.error_exit = Escape;
		fFailure.manager.emit_message = Note;
		fFailure.manager.output_message = Silent;
		jpeg_create_decompress(&fInfo);
	}
	~BandDecoder() { jpeg_destroy_decompress(&fInfo); }

	// Reads the header and sets the output: false for files this way does not take.
	bool Open(const uint8* data, size_t length)
	{
		if (setjmp(fFailure.escape))
			return false;
		jpeg_mem_src(&fInfo, data, (unsigned long)length);
		if (jpeg_read_header(&fInfo, TRUE) != JPEG_HEADER_OK)
			return false;
		if (fInfo.progressive_mode || fInfo.data_precision != 8
			|| (fInfo.jpeg_color_space != JCS_YCbCr && fInfo.jpeg_color_space != JCS_GRAYSCALE))
			return false;
		// What a single decoder of the kit uses: accurate integer transform, smooth upsampling.
		fInfo.out_color_space = JCS_EXT_BGRA;
		fInfo.dct_method = JDCT_ISLOW;
		fInfo.do_fancy_upsampling = TRUE;
		return true;
	}

	// Rows of blocks: the unit in which bands are cut.
	int BlockRowHeight() const { return fInfo.max_v_samp_factor * DCTSIZE; }

	// Decodes rows [first, end) into their places; false on any damage or warning.
	bool Decode(uint8* pixels, size_t stride, JDIMENSION first, JDIMENSION end)
	{
		if (setjmp(fFailure.escape))
			return false;
		if (!jpeg_start_decompress(&fInfo))
			return false;
		if (first > 0 && jpeg_skip_scanlines(&fInfo, first) != first)
			return false;
		while (fInfo.output_scanline < end) {
			JSAMPROW row = pixels + size_t(fInfo.output_scanline) * stride;
			if (jpeg_read_scanlines(&fInfo, &row, 1) != 1)
				return false;
		}
		bool clean = fInfo.err->num_warnings == 0;
		jpeg_abort_decompress(&fInfo);
		return clean;
	}

private:
	jpeg_decompress_struct fInfo;
	Failure fFailure;
};

}  // namespace

bool DecodeJpegInBands(const uint8* data, size_t length, uint8* pixels, size_t stride, int32 width,
	int32 height, const JpegBandLimits& limits)
{
	if (int64(width) * int64(height) < limits.minPixels)
		return false;
	unsigned cores = unsigned(band_pool::Threads());
	BandDecoder first;
	if (!first.Open(data, length))
		return false;
	int blockRows = (height + first.BlockRowHeight() - 1) / first.BlockRowHeight();
	unsigned bands = std::min({limits.maxBands, cores,
		unsigned(blockRows / std::max(1, limits.minBlockRowsPerBand))});
	if (bands < 2)
		return false;
	// Later bands pass over more rows before theirs, so they get fewer rows of their own: with
	// passing over a row costing kPassShare of decoding it, band i starts at the share
	// T (1 - (1 - p)^i) / p of the picture, where T = p / (1 - (1 - p)^n) is the time each
	// band takes, as a share of one decoder's.
	std::vector<JDIMENSION> starts(bands + 1);
	double rest = 1.0 - kPassShare;
	double each = kPassShare / (1.0 - std::pow(rest, double(bands)));
	for (unsigned i = 0; i <= bands; i++) {
		double share = each * (1.0 - std::pow(rest, double(i))) / kPassShare;
		int rows = int(share * blockRows + 0.5);
		starts[i] = JDIMENSION(std::min(height, rows * first.BlockRowHeight()));
	}
	starts[bands] = JDIMENSION(height);
	// Every decoder reads its header before any band starts: a file that one of them refuses
	// goes to the single decoder untouched.
	std::vector<std::unique_ptr<BandDecoder>> decoders;
	for (unsigned band = 1; band < bands; band++) {
		decoders.push_back(std::make_unique<BandDecoder>());
		if (!decoders.back()->Open(data, length))
			return false;
	}
	std::atomic<bool> clean{true};
	band_pool::Run(int32(bands), 1, [&](int32 begin, int32 end) {
		for (int32 band = begin; band < end; band++) {
			BandDecoder* decoder = band == 0 ? &first : decoders[band - 1].get();
			if (starts[band] < starts[band + 1]
				&& !decoder->Decode(pixels, stride, starts[band], starts[band + 1]))
				clean = false;
		}
	});
	return clean;
}

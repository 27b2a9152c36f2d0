// JPEG decoding in bands, forced on pictures of any size, by every route: whatever the bytes,
// bands that are taken must give exactly the pixels of one decoder (an abort otherwise). One
// decoder that stops at damage leaves the rows after it unwritten (zero here), so bands that
// go past damage differ; damage after the last row (a second frame header, say), which one
// decoder reports when all rows are written, leaves the same pixels.
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "translation/JpegBands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// A handle of its own for each input: one left by a refused file may refuse the next.
	tjhandle tj = tjInitDecompress();
	int width = 0, height = 0, subsampling, colorspace;
	if (tjDecompressHeader3(tj, data, (unsigned long)size, &width, &height, &subsampling,
			&colorspace) != 0
		|| width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 20)) {
		tjDestroy(tj);
		return 0;
	}
	std::vector<uint8_t> whole(size_t(width) * height * 4, 0);
	tjDecompress2(tj, data, (unsigned long)size, whole.data(), width, 0, height, TJPF_BGRA, 0);
	tjDestroy(tj);
	std::vector<uint8_t> banded(whole.size());
	for (JpegBandRoute route : {JpegBandRoute::kRestarts, JpegBandRoute::kRowStarts,
			 JpegBandRoute::kRereading}) {
		for (unsigned bands : {2u, 3u}) {
			JpegBandLimits limits;
			limits.minPixels = 0;
			limits.minBlockRowsPerBand = 1;
			limits.maxBands = limits.maxBandsFromRestarts = limits.maxBandsFromRowStarts = bands;
			limits.route = route;
			if (DecodeJpegInBands(data, size, banded.data(), size_t(width) * 4, width, height, limits)
				&& banded != whole)
				abort();
		}
	}
	return 0;
}

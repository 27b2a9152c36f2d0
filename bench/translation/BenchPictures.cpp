/*
 * Makes repeatable RGB rows, codes those same rows as a JPEG, and reads files whole; the noise
 * seed restarts at 1, so a given size yields the same pixels on each call.
 */
#include "BenchPictures.h"

#include <turbojpeg.h>

#include <fstream>
#include <iterator>

namespace bench_pictures {

Bytes SyntheticRgb(int w, int h)
{
	Bytes rgb(size_t(w) * h * 3);
	uint32_t seed = 1;
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			seed = seed * 1664525u + 1013904223u;
			uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
			// The seed's top bits are the noise: 0 to 7 here, 0 to 3 and 0 to 15 below.
			p[0] = uint8_t(x * 255 / w + (seed >> 29));
			p[1] = uint8_t(y * 255 / h + (seed >> 30));
			p[2] = uint8_t((x + y) * 127 / (w + h) + (seed >> 28));
		}
	}
	return rgb;
}

Bytes SyntheticJpeg(int w, int h)
{
	Bytes rgb = SyntheticRgb(w, h);
	tjhandle tj = tjInitCompress();
	unsigned char* out = nullptr;
	unsigned long length = 0;
	tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &length, TJSAMP_420, 90, 0);
	Bytes jpeg(out, out + length);
	tjFree(out);
	tjDestroy(tj);
	return jpeg;
}

Bytes ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace bench_pictures

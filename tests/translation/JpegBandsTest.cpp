// Decoding in bands on several threads must give exactly what one decoder gives, on every
// JPEG of the corpus (bands forced even on small pictures, so that their edges fall on every
// kind of block row), and must hand damaged files back to the single decoder.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Fixtures.h"
#include "Manifest.h"
#include "translation/JpegBands.h"

namespace {

Bytes read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Whole {
	bool read = false;
	bool clean = false;  // no error and no warning
	int width = 0, height = 0;
	Bytes pixels;
};

Whole decode_whole(const Bytes& jpeg)
{
	Whole w;
	tjhandle h = tjInitDecompress();
	int subsampling, colorspace;
	if (tjDecompressHeader3(h, jpeg.data(), (unsigned long)jpeg.size(), &w.width, &w.height,
			&subsampling, &colorspace) == 0) {
		w.read = true;
		w.pixels.assign(size_t(w.width) * w.height * 4, 0);
		w.clean = tjDecompress2(h, jpeg.data(), (unsigned long)jpeg.size(), w.pixels.data(), w.width,
			w.width * 4, w.height, TJPF_BGRA, 0) == 0;
	}
	tjDestroy(h);
	return w;
}

// Every band count from 2 to 5 with bands as thin as one row of blocks.
void expect_bands_match(const Bytes& jpeg, const std::string& name, int* banded)
{
	Whole whole = decode_whole(jpeg);
	if (!whole.read)
		return;
	for (unsigned bands = 2; bands <= 5; bands++) {
		JpegBandLimits limits;
		limits.minPixels = 0;
		limits.minBlockRowsPerBand = 1;
		limits.maxBands = bands;
		Bytes got(whole.pixels.size(), 0x5a);
		bool taken = DecodeJpegInBands(jpeg.data(), jpeg.size(), got.data(), size_t(whole.width) * 4,
			whole.width, whole.height, limits);
		if (!taken)
			continue;
		(*banded)++;
		EXPECT_TRUE(whole.clean) << name << ": bands took a file one decoder finds damaged";
		EXPECT_TRUE(got == whole.pixels) << name << " in " << bands << " bands";
	}
}

}  // namespace

TEST(JpegBands, MatchOneDecoderOnEveryCorpusJpeg)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	int files = 0, banded = 0;
	for (const ManifestRow& row : rows) {
		if (row.format != "JPEG")
			continue;
		files++;
		expect_bands_match(read_file(CorpusDir() + "/" + row.path), row.path, &banded);
	}
	printf("JPEG bands: %d files, %d band decodes compared\n", files, banded);
	EXPECT_GT(banded, 0);
}

TEST(JpegBands, DamageGoesBackToOneDecoder)
{
	Bytes jpeg = MakeJpeg();
	int banded = 0;
	expect_bands_match(jpeg, "fixture", &banded);
	EXPECT_GT(banded, 0);
	// Cut in the middle of the picture data, and a flipped byte in it.
	Bytes cut(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3);
	Bytes flipped = jpeg;
	flipped[jpeg.size() / 2] ^= 0x5a;
	for (const Bytes* bad : {&cut, &flipped}) {
		JpegBandLimits limits;
		limits.minPixels = 0;
		limits.minBlockRowsPerBand = 1;
		Whole whole = decode_whole(*bad);
		Bytes got(whole.pixels.size(), 0);
		bool taken = DecodeJpegInBands(bad->data(), bad->size(), got.data(), size_t(whole.width) * 4,
			whole.width, whole.height, limits);
		if (!whole.clean) {
			EXPECT_FALSE(taken);
		} else if (taken) {
			EXPECT_TRUE(got == whole.pixels);
		}
	}
	// No bytes at all: nothing is taken.
	EXPECT_FALSE(DecodeJpegInBands(nullptr, 0, nullptr, 0, 0, 0));
}

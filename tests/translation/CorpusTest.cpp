// Every file of the shared corpus behaves as its manifest says: valid files decode upright at
// the given size (files marked [optional] may be refused), broken files neither crash nor hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "graphics/Bitmap.h"
#include "Manifest.h"
#include "translation/TranslationUtils.h"

namespace {

struct Tally {
	int decoded = 0, refused = 0, brokenShown = 0, brokenRefused = 0;
};

class CorpusFormat : public testing::TestWithParam<const char*> {};

TEST_P(CorpusFormat, FilesBehaveAsTheManifestSays)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	std::string dir = CorpusDir();
	Tally tally;
	for (const ManifestRow& row : rows) {
		if (row.format != GetParam())
			continue;
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile((dir + "/" + row.path).c_str()));
		if (!row.valid) {
			(bitmap ? tally.brokenShown : tally.brokenRefused)++;
			continue;
		}
		if (!bitmap) {
			tally.refused++;
			EXPECT_TRUE(row.Optional()) << row.path << " was refused";
			continue;
		}
		tally.decoded++;
		int width, height;
		row.UprightSize(&width, &height);
		EXPECT_EQ(bitmap->Width(), width) << row.path;
		EXPECT_EQ(bitmap->Height(), height) << row.path;
	}
	printf("%s: valid %d decoded, %d refused; broken %d shown, %d refused\n", GetParam(),
		tally.decoded, tally.refused, tally.brokenShown, tally.brokenRefused);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFormat,
	testing::Values("PNG", "JPEG", "GIF", "WEBP", "TIFF", "AVIF", "HEIF", "JXL", "SVG", "BMP", "ICO",
		"CUR", "TGA", "PNM"),
	[](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

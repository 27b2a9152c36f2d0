// The storage kit's MIME types agree with the translators: whatever a translator reads has a
// type beginning with "image/".
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "Manifest.h"
#include "storage/MimeType.h"
#include "testing/TempFolder.h"
#include "translation/TranslationUtils.h"

namespace {

void expect_image_type(const std::string& path)
{
	std::string type;
	ASSERT_EQ(get_path_mime_type(path.c_str(), &type), B_OK) << path;
	EXPECT_EQ(type.rfind("image/", 0), 0u) << path << " is " << type;
}

// A 2 x 1 arbitrary map, red and green: the shared MIME database has no rule of its own for it.
Bytes make_pam()
{
	std::string header = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
	Bytes b(header.begin(), header.end());
	b.insert(b.end(), {255, 0, 0, 0, 255, 0});
	return b;
}

TEST(MimeAgreement, FixturesThatDecodeHaveImageTypes)
{
	gptest::TempFolder dir("mime");
	const std::pair<const char*, Bytes> files[] = {{"a.png", MakePng(true)}, {"a.jpg", MakeJpeg()},
		{"a.gif", MakeGif()}, {"a.webp", MakeWebP(false)}, {"a.tif", MakeTiff(1)}, {"a.heic", MakeHeif(false)},
		{"a.avif", MakeHeif(true)}, {"a.jxl", MakeJxl(false)}, {"a.svg", MakeSvg()}, {"a.svgz", Gzip(MakeSvg())}, {"a.bmp", MakeBmp()},
		{"a.tga", MakeTga()}, {"a.ppm", MakePpm()}, {"a.xpm", MakeXpm()},
		{"a.pam", make_pam()}};
	for (const auto& [name, bytes] : files) {
		if (bytes.empty())
			continue;  // no encoder here for it
		std::string path = WriteFile(dir.Path(), name, bytes);
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		ASSERT_TRUE(bitmap) << name;
		expect_image_type(path);
	}
}

TEST(MimeAgreement, CorpusFilesThatDecodeHaveImageTypes)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	std::string dir = CorpusDir();
	for (const ManifestRow& row : rows) {
		std::string path = dir + "/" + row.path;
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		if (bitmap)
			expect_image_type(path);
	}
}

}  // namespace

// Headers that promise more pixels than their file holds: refused before anything is allocated
// where the format tells how many bytes the pixels need, and never paid for in resident memory
// where it does not (a picture's pages are filled as the decoder writes them), nor afterwards
// (a huge released buffer is not kept).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "graphics/Bitmap.h"
#include "translation/TranslationUtils.h"

namespace {

// This process's resident memory, in KiB.
long ResidentKiB()
{
	std::ifstream in("/proc/self/status");
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	}
	return -1;
}

constexpr long kMiB = 1024;

}  // namespace

TEST(HeaderPromise, PnmFilesMustHoldThePixelsTheirHeaderPromises)
{
	const struct {
		const char* name;
		std::string bytes;
		bool opens;
		int32 width, height;
	} cases[] = {
		{"raw grey, no pixels", "P5 16000 16000 255\n", false, 0, 0},
		{"plain grey, the fuzzer's", "P2 411 495990 1\n", false, 0, 0},
		{"raw colour, a row short", "P6 4 4 255\n" + std::string(3 * 4 * 3, '\x80'), false, 0, 0},
		{"raw bits, no rows", "P4 16000 16000\n", false, 0, 0},
		{"plain bits, too few", "P1 16000 16000\n0101", false, 0, 0},
		{"raw grey 16-bit, half", "P5 2 2 65535\n" + std::string(4, '\x10'), false, 0, 0},
		{"raw grey, whole", "P5 2 2 255\n" + std::string(4, '\x40'), true, 2, 2},
		{"raw colour with a comment", "P6\n# made by hand\n2 1\n255\n" + std::string(6, '\x20'), true, 2, 1},
		{"plain grey, shortest", "P2 2 1 255\n1 2", true, 2, 1},
		{"plain bits without spaces", "P1 3 1\n010", true, 3, 1},
		{"raw bits", "P4 9 2\n" + std::string(4, '\x55'), true, 9, 2},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		TranslatorResult result = TranslatorResult::kOk;
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(c.bytes.data(), c.bytes.size(), nullptr, &result));
		EXPECT_EQ(bool(bitmap), c.opens);
		EXPECT_EQ(result, c.opens ? TranslatorResult::kOk : TranslatorResult::kBroken);
		if (bitmap) {
			EXPECT_EQ(bitmap->Bounds().IntegerWidth() + 1, c.width);
			EXPECT_EQ(bitmap->Bounds().IntegerHeight() + 1, c.height);
		}
	}
}

// A bitmap of the largest size costs what is written into it, and once it has gone nothing of
// it stays resident.
TEST(HeaderPromise, HugeBitmapCostsOnlyTheRowsWrittenAndIsNotKept)
{
	long before = ResidentKiB();
	{
		BBitmap huge(BRect(0, 0, 15999, 15999), B_RGB32);  // 1 GB of pixels
		ASSERT_EQ(huge.InitCheck(), B_OK);
		EXPECT_LT(ResidentKiB() - before, 64 * kMiB);
		memset(huge.Bits(), 0x7f, size_t(huge.BytesPerRow()) * 100);  // the rows a decoder wrote
		EXPECT_LT(ResidentKiB() - before, 64 * kMiB);
	}
	EXPECT_LT(ResidentKiB() - before, 16 * kMiB);
}

// A released picture's buffer is kept for a picture of its size, and let go when the next
// picture is of another size.
TEST(HeaderPromise, KeptBufferServesTheSameSizeAndGoesForAnother)
{
	const BRect size(0, 0, 1999, 1999);  // 16 MB
	void* first;
	{
		BBitmap picture(size, B_RGB32);
		ASSERT_EQ(picture.InitCheck(), B_OK);
		memset(picture.Bits(), 1, picture.BitsLength());
		first = picture.Bits();
	}
	long kept = ResidentKiB();
	{
		BBitmap same(size, B_RGB32);
		EXPECT_EQ(same.Bits(), first);  // the kept buffer, its pages already filled
		memset(same.Bits(), 2, same.BitsLength());
		EXPECT_LT(ResidentKiB() - kept, 4 * kMiB);
	}
	{
		BBitmap other(BRect(0, 0, 2999, 2999), B_RGB32);  // 36 MB: the 16 MB one goes
		ASSERT_EQ(other.InitCheck(), B_OK);
		EXPECT_LT(ResidentKiB(), kept - 12 * kMiB);
	}
}

// A picture read while the process has run out of descriptors is read again once some are free,
// instead of being taken for a file that is not a picture.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "testing/TempFolder.h"
#include "translation/Formats.h"
#include "translation/TranslationUtils.h"
#include "translation/TranslatorRoster.h"

namespace {

// The lowest descriptor number free: with the limit set there, no descriptor can be had.
int LowestFreeDescriptor()
{
	int fd = dup(STDIN_FILENO);
	if (fd >= 0)
		close(fd);
	return fd;
}

// In a process of its own (the limit is the whole process's): every descriptor taken, then
// one freed 300 ms into the read. Ends with 0 when the picture was read, 1 when it was not.
void ReadWithDescriptorsFreedLater(const std::string& path)
{
	BTranslatorRoster roster({{"PNG", "image/png", LooksLikePng, OpenPng, nullptr}});
	rlimit limit;
	getrlimit(RLIMIT_NOFILE, &limit);
	rlimit none = limit;
	none.rlim_cur = rlim_t(LowestFreeDescriptor());
	std::thread freeing([limit] {
		usleep(300000);
		setrlimit(RLIMIT_NOFILE, &limit);
	});
	setrlimit(RLIMIT_NOFILE, &none);
	TranslatorResult result = TranslatorResult::kNotMine;
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str(), &roster, &result));
	freeing.join();
	_exit(bitmap && result == TranslatorResult::kOk ? 0 : 1);
}

}  // namespace

TEST(OutOfDescriptorsDeathTest, PictureIsReadAgainOnceDescriptorsAreFree)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	gptest::TempFolder folder{"descriptors"};
	std::string path = WriteFile(folder.Path(), "a.png", MakePng(false));
	EXPECT_EXIT(ReadWithDescriptorsFreedLater(path), ::testing::ExitedWithCode(0), "");
}

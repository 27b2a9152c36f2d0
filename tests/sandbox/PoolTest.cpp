// The pool of decoder helpers against helpers that misbehave: each hostile file ends only the
// helper that read it, the picture is unreadable, and the next picture decodes as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostileTranslator.h"
#include "graphics/Bitmap.h"
#include "sandbox/DecoderPool.h"
#include "testing/TempFolder.h"
#include "translation/DecodeService.h"
#include "translation/TranslationUtils.h"

namespace {

const std::string kHostileHelper = std::string(GP_BINARY_DIR) + "/tests/glimmerpix-decode-hostile";
const std::string kHelper = std::string(GP_BINARY_DIR) + "/translators/glimmerpix-decode";

class PoolTest : public testing::Test {
protected:
	std::string Write(const std::string& name, const std::string& bytes)
	{
		fFolder.WriteFile(name, bytes);
		return fFolder / name;
	}

	// A 3 x 2 PNG of known pixels, written by the kit's fixture-free route: a PAM file, which
	// the built-in PAM translator reads.
	std::string Picture()
	{
		std::string pam = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
		const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
		pam.append(reinterpret_cast<const char*>(pixels), sizeof(pixels));
		return Write("picture.pam", pam);
	}

	static std::unique_ptr<BBitmap> Decode(DecoderPool& pool, const std::string& path,
		DecodeStatus* status, const DecoderPool::Asked& asked = {})
	{
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		std::unique_ptr<BBitmap> bitmap(pool.Decode(fd, status, asked));
		close(fd);
		return bitmap;
	}

	static void ExpectThePicture(const BBitmap* bitmap)
	{
		ASSERT_NE(bitmap, nullptr);
		ASSERT_EQ(bitmap->Width(), 3);
		ASSERT_EQ(bitmap->Height(), 2);
		const uint32* p = static_cast<const uint32*>(bitmap->Bits());
		EXPECT_EQ(p[0] & 0xffffff, 0xff0000u);
		EXPECT_EQ(p[2] & 0xffffff, 0x0000ffu);
		EXPECT_EQ(p[5] & 0xffffff, 0x46505au);
	}

	gptest::TempFolder fFolder{"pool"};
	const std::string& fDir = fFolder.Path();
};

}  // namespace

TEST_F(PoolTest, EachHostileFileEndsOnlyItsHelper)
{
	DecoderPool::Options options;
	options.program = kHostileHelper;
	options.helpers = 2;
	options.timeLimitMs = 2000;
	DecoderPool pool(options);
	pool.Start();
	std::string picture = Picture();
	DecodeStatus status;
	ExpectThePicture(Decode(pool, picture, &status).get());
	const char* kHostile[] = {"unsealed", "crash", "loop", "open-file", "socket", "junk"};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
	// Unbounded allocation meets the address-space limit, which sanitizers cannot run under.
	std::string allocate = Write("allocate.hostile", HostileFile("allocate"));
	EXPECT_EQ(Decode(pool, allocate, &status), nullptr);
	EXPECT_EQ(status, DecodeStatus::kHelperFailed);
#endif
	int32 ended = pool.HelpersEnded();
	for (const char* what : kHostile) {
		std::string path = Write(std::string(what) + ".hostile", HostileFile(what));
		auto started = std::chrono::steady_clock::now();
		EXPECT_EQ(Decode(pool, path, &status), nullptr) << what;
		EXPECT_EQ(status, DecodeStatus::kHelperFailed) << what;
		EXPECT_EQ(pool.HelpersEnded(), ++ended) << what << " ended another helper too";
		EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << what;
		// The next picture, in whichever helper, is read as before.
		ExpectThePicture(Decode(pool, picture, &status).get());
		EXPECT_EQ(status, DecodeStatus::kDecoded) << "after " << what;
	}
	EXPECT_TRUE(pool.Usable());
}

TEST_F(PoolTest, FilesThatAreNoPicturesCostNoHelper)
{
	DecoderPool::Options options;
	options.program = kHelper;
	DecoderPool pool(options);
	DecodeStatus status;
	std::string text = Write("notes.txt", "not a picture\n");
	EXPECT_EQ(Decode(pool, text, &status), nullptr);
	EXPECT_EQ(status, DecodeStatus::kNotPicture);
	std::string broken = Write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "cut");
	EXPECT_EQ(Decode(pool, broken, &status), nullptr);
	EXPECT_NE(status, DecodeStatus::kHelperFailed);
	EXPECT_EQ(pool.HelpersEnded(), 0);
	ExpectThePicture(Decode(pool, Picture(), &status).get());
	EXPECT_EQ(pool.HelpersStarted(), 1);
}

// A decode ahead of need lowers its thread's priority inside the lock (the filter lets it) and
// keeps to its pixel limit: a picture one byte over it is refused as too large, not as broken,
// and the helper lives on.
TEST_F(PoolTest, ADecodeAheadOfNeedKeepsToItsLimitInsideTheLock)
{
	DecoderPool::Options options;
	options.program = kHelper;
	DecoderPool pool(options);
	std::string picture = Picture();
	const uint64 bytes = 3 * 2 * 4;
	struct Case {
		uint64 limit;
		DecodeStatus status;
	} cases[] = {{bytes, DecodeStatus::kDecoded}, {bytes - 1, DecodeStatus::kTooLarge},
		{0, DecodeStatus::kDecoded}};
	for (const Case& c : cases) {
		DecoderPool::Asked asked;
		asked.flags = decode_protocol::kAheadOfNeed;
		asked.pixelLimit = c.limit;
		DecodeStatus status;
		std::unique_ptr<BBitmap> bitmap = Decode(pool, picture, &status, asked);
		EXPECT_EQ(status, c.status) << c.limit;
		if (c.status == DecodeStatus::kDecoded)
			ExpectThePicture(bitmap.get());
		else
			EXPECT_EQ(bitmap, nullptr);
	}
	EXPECT_EQ(pool.HelpersEnded(), 0);
	EXPECT_EQ(pool.HelpersStarted(), 1);
}

// One by one, the first helper starts alone; the others once it has given a picture back, or
// at once when two pictures are asked for together.
TEST_F(PoolTest, TheOtherHelpersStartAfterTheFirstPicture)
{
	std::string picture = Picture();
	auto startedWithin = [](DecoderPool& pool, int32 count) {
		for (int i = 0; i < 500 && pool.HelpersStarted() < count; i++)
			usleep(10000);
		return pool.HelpersStarted();
	};
	DecoderPool::Options options;
	options.program = kHelper;
	options.helpers = 3;
	options.oneByOne = true;
	{
		DecoderPool pool(options);
		pool.Start();
		EXPECT_EQ(startedWithin(pool, 1), 1);
		usleep(20000);
		EXPECT_EQ(pool.HelpersStarted(), 1);
		DecodeStatus status;
		ExpectThePicture(Decode(pool, picture, &status).get());
		EXPECT_EQ(startedWithin(pool, 3), 3);
	}
	{
		DecoderPool pool(options);
		pool.Start();
		std::unique_ptr<BBitmap> second;
		DecodeStatus status, secondStatus;
		std::thread other([&] { second = Decode(pool, picture, &secondStatus); });
		ExpectThePicture(Decode(pool, picture, &status).get());
		other.join();
		ExpectThePicture(second.get());
		EXPECT_EQ(startedWithin(pool, 3), 3);
	}
}

TEST_F(PoolTest, AProgramThatCannotStartLeavesThePoolUnusable)
{
	DecoderPool::Options options;
	options.program = fDir + "/missing-helper";
	DecoderPool pool(options);
	DecodeStatus status;
	EXPECT_EQ(Decode(pool, Picture(), &status), nullptr);
	EXPECT_EQ(status, DecodeStatus::kHelperFailed);
	EXPECT_FALSE(pool.Usable());
}

TEST_F(PoolTest, HelpersThatEndBeforeTheirGreetingAreGivenUpAfterAFew)
{
	DecoderPool::Options options;
	options.program = "/bin/true";  // starts, and ends without a word
	DecoderPool pool(options);
	std::string picture = Picture();
	DecodeStatus status;
	for (int32 i = 0; i < DecoderPool::kMostFailedStarts; i++) {
		EXPECT_TRUE(pool.Usable()) << i;
		EXPECT_EQ(Decode(pool, picture, &status), nullptr);
		EXPECT_EQ(status, DecodeStatus::kHelperFailed);
	}
	EXPECT_FALSE(pool.Usable());
	EXPECT_EQ(pool.HelpersStarted(), DecoderPool::kMostFailedStarts);
}

// The kit's own entry point through the hostile helper: what it cannot read is skipped and the
// pictures around it are read.
TEST_F(PoolTest, TheKitReadsThroughTheHelper)
{
	std::string picture = Picture();
	std::string crash = Write("crash.hostile", HostileFile("crash"));
	std::unique_ptr<BBitmap> before(BTranslationUtils::GetBitmapFile(picture.c_str()));
	ExpectThePicture(before.get());
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(crash.c_str()), nullptr);
	std::unique_ptr<BBitmap> after(BTranslationUtils::GetBitmapFile(picture.c_str()));
	ExpectThePicture(after.get());
	mkfifo((fDir + "/fifo").c_str(), 0600);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile((fDir + "/fifo").c_str()), nullptr);
}

// Pictures of one length in two shapes, one of them twice, one of another length and a small
// one: each comes out of the real helper at its own size with every pixel its own (its pages
// filled while it decoded), while all are held.
TEST_F(PoolTest, PicturesOfEveryLengthComeOutWholeWhileAllAreHeld)
{
	struct Shape {
		int width, height, seed;
	};
	const Shape kShapes[] = {{1024, 768, 1}, {768, 1024, 2}, {1024, 768, 3}, {1100, 700, 4}, {64, 48, 5}};
	DecoderPool::Options options;
	options.program = kHelper;
	options.arguments.push_back(kBuiltInOnlyArgument);
	DecoderPool pool(options);
	std::vector<std::unique_ptr<BBitmap>> held;
	for (const Shape& shape : kShapes) {
		std::string pam = "P7\nWIDTH " + std::to_string(shape.width) + "\nHEIGHT "
			+ std::to_string(shape.height) + "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
		for (int y = 0; y < shape.height; y++) {
			for (int x = 0; x < shape.width; x++) {
				pam += char(x & 0xff);
				pam += char(y & 0xff);
				pam += char(shape.seed);
			}
		}
		std::string name = "p" + std::to_string(shape.seed) + ".pam";
		int fd = open(Write(name, pam).c_str(), O_RDONLY | O_CLOEXEC);
		DecodeStatus status;
		held.emplace_back(pool.Decode(fd, &status));
		close(fd);
		ASSERT_EQ(status, DecodeStatus::kDecoded) << shape.seed;
	}
	for (size_t i = 0; i < held.size(); i++) {
		const Shape& shape = kShapes[i];
		const BBitmap* bitmap = held[i].get();
		ASSERT_EQ(bitmap->Width(), shape.width);
		ASSERT_EQ(bitmap->Height(), shape.height);
		const auto* p = static_cast<const uint32*>(bitmap->Bits());
		int wrong = 0;
		for (int y = 0; y < shape.height; y++) {
			for (int x = 0; x < shape.width; x++) {
				uint32 want = uint32((x & 0xff) << 16 | (y & 0xff) << 8 | shape.seed);
				wrong += (p[size_t(y) * size_t(bitmap->BytesPerRow() / 4) + size_t(x)] & 0xffffff) != want;
			}
		}
		EXPECT_EQ(wrong, 0) << "picture " << shape.seed;
	}
	EXPECT_EQ(pool.HelpersEnded(), 0);
}

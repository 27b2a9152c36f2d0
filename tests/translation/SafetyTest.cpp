// What must never happen whatever lies in a folder: blocking on a FIFO, reading a whole file no
// translator claims, allocating for a picture too large to hold, crashing on damaged bytes, or
// a library writing to standard output or standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "Manifest.h"
#include "testing/TempFolder.h"
#include "translation/Formats.h"
#include "translation/TranslationUtils.h"
#include "translation/TranslatorRoster.h"

namespace {

class ScratchDir : public testing::Test {
protected:
	void SetUp() override { ASSERT_TRUE(fFolder.Ok()); }
	std::string Path(const char* name) const { return fFolder / name; }
	gptest::TempFolder fFolder{"safety"};
	const std::string fDir = fFolder.Path();
};

using FileKinds = ScratchDir;

TEST_F(FileKinds, OnlyRegularFilesAreRead)
{
	// Opening a FIFO with no writer for reading would block for ever; the test would hang.
	ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(Path("fifo.png").c_str()), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(fDir.c_str()), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile("/dev/zero"), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(Path("missing.png").c_str()), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(""), nullptr);
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(nullptr), nullptr);
	WriteFile(fDir, "empty.png", {});
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(Path("empty.png").c_str()), nullptr);

	std::string target = WriteFile(fDir, "real.png", MakePng(false));
	ASSERT_EQ(symlink(target.c_str(), Path("link.png").c_str()), 0);
	std::unique_ptr<BBitmap> linked(BTranslationUtils::GetBitmapFile(Path("link.png").c_str()));
	EXPECT_TRUE(linked) << "links are followed";
}

TEST_F(FileKinds, AFileNoTranslatorClaimsCostsItsFirstBytes)
{
	std::string text(8 << 20, 'x');
	text.replace(0, 20, "just some text, 8MB");
	std::string path = WriteFile(fDir, "x.png", Bytes(text.begin(), text.end()));
	long long first = BytesReadSoFar();
	if (first < 0)
		GTEST_SKIP() << "no /proc/self/io here: skipped";
	long long before = BytesReadSoFar();
	long long probe = before - first;  // reading the counter is itself counted
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(path.c_str()), nullptr);
	EXPECT_LE(BytesReadSoFar() - before - probe, static_cast<long long>(TranslatorEntry::kSniffBytes));
}

// A PNG whose header claims a size beyond the limit, with a valid checksum.
Bytes png_header_only(uint32_t width, uint32_t height)
{
	Bytes png = MakePng(false);
	const size_t ihdrData = 16;  // signature 8, length 4, type 4
	for (int i = 0; i < 4; i++) {
		png[ihdrData + i] = uint8_t(width >> (24 - 8 * i));
		png[ihdrData + 4 + i] = uint8_t(height >> (24 - 8 * i));
	}
	// The chunk's CRC covers its type and data.
	uint32_t crc = 0xffffffffu;
	for (size_t i = 12; i < ihdrData + 13; i++) {
		crc ^= png[i];
		for (int k = 0; k < 8; k++)
			crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
	}
	crc ^= 0xffffffffu;
	for (int i = 0; i < 4; i++)
		png[ihdrData + 13 + i] = uint8_t(crc >> (24 - 8 * i));
	return png;
}

// A translator whose header says what the test wants, and which records whether it was asked
// to decode.
struct Huge {
	static inline int32 width = 0, height = 0;
	static inline bool decoded = false;
	struct Decoder : PictureDecoder {
		TranslatorResult Init(const uint8*, size_t)
		{
			fHeader.width = width;
			fHeader.height = height;
			return TranslatorResult::kOk;
		}
		TranslatorResult Decode(BBitmap*) override
		{
			decoded = true;
			return TranslatorResult::kOk;
		}
	};
	static bool Sniff(const uint8* bytes, size_t length) { return length >= 4 && memcmp(bytes, "HUGE", 4) == 0; }
	static std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length, TranslatorResult* result)
	{
		return OpenDecoder<Decoder>(data, length, result);
	}
	static constexpr TranslatorEntry kEntry = {"huge", "image/x-huge", Sniff, Open, nullptr};
};

TEST(Limits, PicturesBeyondThePixelLimitAreRefusedFromTheHeader)
{
	for (auto [w, h] : {std::pair{20000u, 20000u}, std::pair{1u, 0x7fffffffu}, std::pair{65535u, 65535u}}) {
		Bytes png = png_header_only(w, h);
		EXPECT_EQ(BTranslationUtils::GetBitmap(png.data(), png.size()), nullptr) << w << "x" << h;
	}
	const int64 side = int64(1) << 14;  // side * side is the limit itself
	for (auto [w, h, allowed] : {std::tuple{side, side + 1, false}, std::tuple{BBitmap::kMaxSide + int64(1), int64(1), false},
			 std::tuple{int64(64), int64(32), true}}) {
		Huge::width = int32(w);
		Huge::height = int32(h);
		Huge::decoded = false;
		BTranslatorRoster roster({Huge::kEntry});
		const char bytes[] = "HUGE";
		TranslatorResult result;
		std::unique_ptr<BBitmap> bitmap(roster.Decode(reinterpret_cast<const uint8*>(bytes), 4, &result));
		EXPECT_EQ(Huge::decoded, allowed) << w << "x" << h;
		EXPECT_EQ(result, allowed ? TranslatorResult::kOk : TranslatorResult::kCannotRead) << w << "x" << h;
		EXPECT_EQ(bool(bitmap), allowed) << w << "x" << h;
	}
}

// The caller learns why a read gave no bitmap, from memory and from a file alike.
TEST_F(FileKinds, TheReasonForNoBitmapReachesTheCaller)
{
	Bytes png = MakePng(false);
	Bytes cut(png.begin(), png.begin() + 40);
	std::string text = "just some text";
	const struct {
		const char* name;
		Bytes bytes;
		TranslatorResult expected;
	} cases[] = {
		{"good.png", png, TranslatorResult::kOk},
		{"text.png", Bytes(text.begin(), text.end()), TranslatorResult::kNotMine},
		{"empty.png", {}, TranslatorResult::kNotMine},
		{"cut.png", cut, TranslatorResult::kBroken},
		{"huge.png", png_header_only(20000, 20000), TranslatorResult::kCannotRead},
	};
	for (const auto& c : cases) {
		TranslatorResult fromMemory = TranslatorResult::kOk, fromFile = TranslatorResult::kOk;
		std::unique_ptr<BBitmap> a(BTranslationUtils::GetBitmap(c.bytes.data(), c.bytes.size(), nullptr, &fromMemory));
		std::string path = WriteFile(fDir, c.name, c.bytes);
		std::unique_ptr<BBitmap> b(BTranslationUtils::GetBitmapFile(path.c_str(), nullptr, &fromFile));
		EXPECT_EQ(fromMemory, c.expected) << c.name;
		EXPECT_EQ(fromFile, c.expected) << c.name;
		EXPECT_EQ(bool(b), c.expected == TranslatorResult::kOk) << c.name;
	}
	ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
	TranslatorResult fifo = TranslatorResult::kOk;
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(Path("fifo.png").c_str(), nullptr, &fifo), nullptr);
	EXPECT_EQ(fifo, TranslatorResult::kCannotRead);
}

// The translator the first bytes of a file chose decodes it: its sniff runs once.
struct CountedPng {
	static inline int sniffs = 0;
	static bool Sniff(const uint8* bytes, size_t length)
	{
		sniffs++;
		return LooksLikePng(bytes, length);
	}
};

TEST_F(FileKinds, AFileIsSniffedOnce)
{
	BTranslatorRoster roster({{"PNG", "image/png", CountedPng::Sniff, OpenPng, nullptr}});
	std::string path = WriteFile(fDir, "a.png", MakePng(false));
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str(), &roster));
	EXPECT_TRUE(bitmap);
	EXPECT_EQ(CountedPng::sniffs, 1);
}

// Every prefix and a scattering of damaged copies of each fixture: no crash, no leak (under the
// sanitizers), whatever the result.
TEST(DamagedInput, TruncatedAndCorruptedFixturesAreSurvived)
{
	std::vector<Bytes> fixtures = {MakePng(true), MakePng(false, {}, true), MakeJpeg(6), MakeGif(), MakeWebP(true),
		MakeTiff(6), MakeHeif(false), MakeHeif(true), MakeJxl(true), MakeSvg(), MakeBmp(), MakeTga(),
		MakePpm(), MakeXpm()};
	for (const Bytes& whole : fixtures) {
		size_t step = std::max<size_t>(1, whole.size() / 40);
		for (size_t n = 0; n < whole.size(); n += step)
			delete BTranslationUtils::GetBitmap(whole.data(), n);
		Bytes damaged = whole;
		uint32_t seed = 12345;
		for (int round = 0; round < 40; round++) {
			seed = seed * 1103515245u + 12345u;
			damaged[seed % damaged.size()] ^= uint8_t(seed >> 16);
			delete BTranslationUtils::GetBitmap(damaged.data(), damaged.size());
		}
	}
}

// Files the fuzzers found, kept in tests/translation/regressions and named after the fault. Each
// must be refused without a crash or a leak (the sanitizer builds check the latter).
TEST(DamagedInput, FilesTheFuzzersFoundAreRefused)
{
	const char* const files[] = {
		// AV1 item with no data: libheif's dav1d plugin loses the data reference dav1d refuses
		// (the leak checker is told of it), and nothing else may go wrong.
		"avif-empty-av1-data.avif",
	};
	for (const char* name : files) {
		std::string path = std::string(GP_SOURCE_DIR) + "/tests/translation/regressions/" + name;
		ASSERT_EQ(access(path.c_str(), R_OK), 0) << path;
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		EXPECT_FALSE(bitmap) << name;
	}
}

// Runs `work` with standard output and standard error sent to a file; returns what arrived.
std::string captured_output(const std::function<void()>& work)
{
	fflush(stdout);
	fflush(stderr);
	FILE* sink = tmpfile();
	int savedOut = dup(1), savedErr = dup(2);
	dup2(fileno(sink), 1);
	dup2(fileno(sink), 2);
	work();
	fflush(stdout);
	fflush(stderr);
	dup2(savedOut, 1);
	dup2(savedErr, 2);
	close(savedOut);
	close(savedErr);
	std::string text;
	rewind(sink);
	for (int c; (c = fgetc(sink)) != EOF;)
		text += char(c);
	fclose(sink);
	return text;
}

TEST(Quiet, LibrariesSayNothingAboutBadFiles)
{
	std::string said = captured_output([] {
		// A JPEG cut short makes libjpeg warn "Premature end of JPEG file".
		Bytes jpeg = MakeJpeg();
		jpeg.resize(jpeg.size() * 2 / 3);
		delete BTranslationUtils::GetBitmap(jpeg.data(), jpeg.size());
		for (Bytes b : {MakeTiff(1), MakeBmp(), MakeTga(), MakeXpm(), MakeSvg(), MakeHeif(false)}) {
			b.resize(b.size() / 2);
			delete BTranslationUtils::GetBitmap(b.data(), b.size());
		}
		// dav1d reports its failed input check on this one by itself.
		std::string regression = std::string(GP_SOURCE_DIR)
			+ "/tests/translation/regressions/avif-empty-av1-data.avif";
		delete BTranslationUtils::GetBitmapFile(regression.c_str());
	});
	EXPECT_EQ(said, "");
}

TEST(Quiet, LibrariesSayNothingAboutTheCorpusBrokenFiles)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	std::string dir = CorpusDir();
	std::string said = captured_output([&] {
		for (const ManifestRow& row : rows) {
			if (!row.valid)
				delete BTranslationUtils::GetBitmapFile((dir + "/" + row.path).c_str());
		}
	});
	EXPECT_EQ(said, "");
}

}  // namespace

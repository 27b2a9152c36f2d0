// Memfds made ready ahead of need in a helper: each is handed out once, only for the length it
// was made for, with its pages resident and zero; and pictures decoded into them come out whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/SharedBitmap.h"
#include "sandbox/DecoderPool.h"
#include "sandbox/PageStock.h"
#include "testing/TempFolder.h"
#include "translation/DecodeService.h"

namespace {

constexpr size_t kLength = size_t(16) << 20;
constexpr size_t kOtherLength = size_t(12) << 20;

ino_t inode_of(int fd)
{
	struct stat st;
	return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Resident, zero, writable and of the length asked for, unsealed.
void ExpectFreshPages(const shared_bitmap::Pages& pages, size_t length)
{
	ASSERT_NE(pages.bits, nullptr);
	EXPECT_EQ(pages.length, length);
	struct stat st;
	ASSERT_EQ(fstat(pages.memfd, &st), 0);
	EXPECT_EQ(size_t(st.st_size), length);
	EXPECT_EQ(fcntl(pages.memfd, F_GET_SEALS), 0);
	std::vector<unsigned char> resident(length / 4096);
	ASSERT_EQ(mincore(pages.bits, length, resident.data()), 0);
	size_t absent = 0;
	for (unsigned char page : resident)
		absent += (page & 1) == 0;
	EXPECT_EQ(absent, 0u);
	auto* bytes = static_cast<unsigned char*>(pages.bits);
	for (size_t at = 0; at < length; at += length / 7)
		EXPECT_EQ(bytes[at], 0) << at;
	bytes[length - 1] = 1;
}

}  // namespace

TEST(PageStock, HandsOutOnlyTheLengthLastAskedForAndEachMemfdOnce)
{
	PageStock stock(2);
	shared_bitmap::Pages first, second, third;
	EXPECT_FALSE(stock.Take(kLength, &first));  // nothing made yet
	EXPECT_EQ(first.memfd, -1);
	EXPECT_EQ(stock.AwaitReady(), kLength);
	ASSERT_TRUE(stock.Take(kLength, &first));
	ExpectFreshPages(first, kLength);
	// The next of that length is made at once, and is another memfd.
	EXPECT_EQ(stock.AwaitReady(), kLength);
	ASSERT_TRUE(stock.Take(kLength, &second));
	ExpectFreshPages(second, kLength);
	EXPECT_NE(inode_of(first.memfd), inode_of(second.memfd));
	EXPECT_EQ(stock.AwaitReady(), kLength);
	// Another length is not served by what is held; what is held is let go of, not kept.
	EXPECT_FALSE(stock.Take(kOtherLength, &third));
	EXPECT_EQ(third.memfd, -1);
	EXPECT_EQ(stock.AwaitReady(), kOtherLength);
	EXPECT_FALSE(stock.Take(kLength, &third));
	EXPECT_EQ(stock.AwaitReady(), kLength);
	ASSERT_TRUE(stock.Take(kLength, &third));
	ExpectFreshPages(third, kLength);
	// Pages become a bitmap only of the size they were made for.
	EXPECT_EQ(shared_bitmap::Adopt(third, 2048, 2049, B_RGB32), nullptr);
	std::unique_ptr<BBitmap> bitmap(shared_bitmap::Adopt(third, 2048, 2048, B_RGB32));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Bits(), third.bits);
	bitmap.reset();  // the mapping goes with it; the memfd stays
	close(third.memfd);
	shared_bitmap::DropPages(&first);
	shared_bitmap::DropPages(&second);
}

// Pictures of one length in two shapes, one of them twice, and one of another length: each
// comes out of the real helper at its own size with every pixel its own, while all are held.
TEST(PageStock, PicturesDecodedIntoReadyMemfdsComeOutWhole)
{
	gptest::TempFolder folder{"stock"};
	struct Shape {
		int width, height, seed;
	};
	const Shape kShapes[] = {{640, 480, 1}, {480, 640, 2}, {640, 480, 3}, {700, 500, 4}, {640, 480, 5}};
	DecoderPool::Options options;
	options.program = std::string(GP_BINARY_DIR) + "/translators/glimmerpix-decode";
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
		folder.WriteFile(name, pam);
		int fd = open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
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

// The records between viewer and helper, and the memfd pixels, read as untrusted bytes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/SharedBitmap.h"
#include "sandbox/DecodeProtocol.h"

namespace {

int open_descriptors()
{
	int count = 0;
	DIR* dir = opendir("/proc/self/fd");
	while (dirent* entry = readdir(dir)) {
		if (entry->d_name[0] != '.')
			count++;
	}
	closedir(dir);
	return count;
}

struct Pair {
	Pair() { socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fd); }
	~Pair()
	{
		close(fd[0]);
		close(fd[1]);
	}
	int fd[2];
};

int sealed_memfd(size_t size, int seals)
{
	int fd = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	EXPECT_EQ(ftruncate(fd, off_t(size)), 0);
	if (seals != 0) {
		EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
	}
	return fd;
}

void send_with_two_descriptors(int socket, const void* record, size_t size)
{
	int both[2] = {sealed_memfd(4096, 0), sealed_memfd(4096, 0)};
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(both))] = {};
	iovec io{const_cast<void*>(record), size};
	msghdr message{};
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	message.msg_control = control;
	message.msg_controllen = sizeof(control);
	cmsghdr* header = CMSG_FIRSTHDR(&message);
	header->cmsg_level = SOL_SOCKET;
	header->cmsg_type = SCM_RIGHTS;
	header->cmsg_len = CMSG_LEN(sizeof(both));
	memcpy(CMSG_DATA(header), both, sizeof(both));
	EXPECT_EQ(sendmsg(socket, &message, 0), ssize_t(size));
	close(both[0]);
	close(both[1]);
}

constexpr int kAllSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

}  // namespace

TEST(DecodeProtocol, RecordsTravelWithTheirDescriptor)
{
	Pair pair;
	DecodeReply sent;
	sent.serial = 7;
	sent.width = 3;
	sent.height = 2;
	sent.space = B_RGBA32;
	int memfd = sealed_memfd(4096, 0);
	ASSERT_EQ(decode_protocol::SendReply(pair.fd[0], sent, memfd), B_OK);
	close(memfd);
	DecodeReply got;
	int fd = -1;
	ASSERT_EQ(decode_protocol::ReceiveReply(pair.fd[1], &got, &fd), B_OK);
	EXPECT_GE(fd, 0);
	EXPECT_EQ(got.serial, 7u);
	EXPECT_TRUE(decode_protocol::ReplyIsSound(got, 7, true));
	EXPECT_FALSE(decode_protocol::ReplyIsSound(got, 8, true));
	close(fd);
	close(pair.fd[0]);
	pair.fd[0] = -1;
	EXPECT_EQ(decode_protocol::ReceiveReply(pair.fd[1], &got, &fd), B_ENTRY_NOT_FOUND);
}

TEST(DecodeProtocol, MalformedRecordsAreRefusedAndTheirDescriptorsClosed)
{
	int before = open_descriptors();
	{
		Pair pair;
		int baseline = open_descriptors();
		// Too short, too long, the wrong magic.
		const char shortRecord[] = "GPdr";
		send(pair.fd[0], shortRecord, 4, 0);
		char longRecord[sizeof(DecodeReply) + 8] = {};
		DecodeReply reply;
		memcpy(longRecord, &reply, sizeof(reply));
		send(pair.fd[0], longRecord, sizeof(longRecord), 0);
		DecodeRequest request;  // a record of another kind
		decode_protocol::SendRequest(pair.fd[0], request, -1);
		DecodeReply got;
		int fd;
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(decode_protocol::ReceiveReply(pair.fd[1], &got, &fd), B_BAD_DATA) << i;
			EXPECT_EQ(fd, -1);
		}
		// Two descriptors where one may come, or any where none may: closed on arrival.
		send_with_two_descriptors(pair.fd[0], &reply, sizeof(reply));
		EXPECT_EQ(decode_protocol::ReceiveReply(pair.fd[1], &got, &fd), B_BAD_DATA);
		EXPECT_EQ(open_descriptors(), baseline);
		HelperHello hello;
		send_with_two_descriptors(pair.fd[0], &hello, sizeof(hello));
		EXPECT_EQ(decode_protocol::ReceiveHello(pair.fd[1], &hello), B_BAD_DATA);
		EXPECT_EQ(open_descriptors(), baseline);
	}
	EXPECT_EQ(open_descriptors(), before);
}

TEST(DecodeProtocol, RepliesAreCheckedFieldByField)
{
	struct Row {
		const char* what;
		int32 status, width, height;
		uint32 space;
		bool hasFd, sound;
	};
	const Row rows[] = {
		{"a picture", 0, 640, 480, B_RGB32, true, true},
		{"a picture with alpha", 0, 1, 1, B_RGBA32, true, true},
		{"a picture without pixels", 0, 640, 480, B_RGB32, false, false},
		{"no width", 0, 0, 480, B_RGB32, true, false},
		{"a negative height", 0, 640, -1, B_RGB32, true, false},
		{"more than the pixel limit", 0, 1 << 15, 1 << 14, B_RGB32, true, false},
		{"a side beyond the limit", 0, (1 << 20) + 1, 1, B_RGB32, true, false},
		{"an unknown colour space", 0, 4, 4, 0x1234, true, false},
		{"not a picture", 1, 0, 0, 0, false, true},
		{"not a picture, with pixels", 1, 0, 0, 0, true, false},
		{"broken", 2, 0, 0, 0, false, true},
		{"cannot read", 3, 0, 0, 0, false, true},
		{"a file error", 4, 0, 0, 0, false, true},
		{"the viewer's own verdict", 5, 0, 0, 0, false, false},
		{"an unknown status", 99, 0, 0, 0, false, false},
		{"a negative status", -1, 0, 0, 0, false, false},
	};
	for (const Row& row : rows) {
		DecodeReply reply;
		reply.serial = 3;
		reply.status = row.status;
		reply.width = row.width;
		reply.height = row.height;
		reply.space = row.space;
		EXPECT_EQ(decode_protocol::ReplyIsSound(reply, 3, row.hasFd), row.sound) << row.what;
	}
}

TEST(SharedBitmap, PixelsWrittenInOneMappingAreReadInAnother)
{
	int memfd = -1;
	std::unique_ptr<BBitmap> written(shared_bitmap::Create(1500, 1000, B_RGB32, &memfd));
	ASSERT_TRUE(written);
	ASSERT_EQ(written->InitCheck(), B_OK);
	uint32* p = static_cast<uint32*>(written->Bits());
	for (int32 i = 0; i < 1500 * 1000; i++)
		p[i] = uint32(i) * 2654435761u;
	// Sealed while the writer still holds its mapping: from then on nobody maps the memfd
	// writable, writes it or changes its size.
	ASSERT_EQ(shared_bitmap::Seal(memfd), B_OK);
	EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0), MAP_FAILED);
	EXPECT_EQ(pwrite(memfd, "x", 1, 0), -1);
	EXPECT_NE(ftruncate(memfd, 4096), 0);
	EXPECT_NE(ftruncate(memfd, off_t(1500) * 1000 * 4 * 2), 0);
	written.reset();
	BBitmap* mapped = nullptr;
	ASSERT_EQ(shared_bitmap::Map(memfd, 1500, 1000, B_RGB32, &mapped), B_OK);
	std::unique_ptr<BBitmap> read(mapped);
	close(memfd);
	const uint32* q = static_cast<const uint32*>(read->Bits());
	bool same = true;
	for (int32 i = 0; i < 1500 * 1000 && same; i++)
		same = q[i] == uint32(i) * 2654435761u;
	EXPECT_TRUE(same);
	EXPECT_EQ(read->BytesPerRow(), 1500 * 4);
}

// A filler makes a fresh picture's pages resident while it is written, and changes none of the
// bytes written meanwhile; a picture this large is then mapped by the band pool's threads.
TEST(SharedBitmap, AFillerChangesNoByteWrittenAndALargePictureMapsWhole)
{
	constexpr int32 kWidth = 4096, kHeight = 2304;  // 36 MiB
	constexpr size_t kPixels = size_t(kWidth) * kHeight;
	int memfd = -1;
	std::unique_ptr<BBitmap> written(shared_bitmap::Create(kWidth, kHeight, B_RGB32, &memfd, false));
	ASSERT_TRUE(written);
	auto resident = [&written] {
		std::vector<unsigned char> pages(size_t(written->BitsLength()) / 4096);
		mincore(written->Bits(), size_t(written->BitsLength()), pages.data());
		size_t count = 0;
		for (unsigned char page : pages)
			count += page & 1;
		return count;
	};
	EXPECT_LT(resident(), size_t(written->BitsLength()) / 4096 / 2);  // left unfilled
	shared_bitmap::PageFiller filler;
	filler.Start(written.get(), 2, 4);
	uint32* p = static_cast<uint32*>(written->Bits());
	for (size_t i = 0; i < kPixels; i += 7)  // a writer racing the filler over every page
		p[i] = uint32(i) * 2654435761u | 1;
	filler.AwaitFilled();
	EXPECT_EQ(resident(), size_t(written->BitsLength()) / 4096);
	filler.Finish();  // once more, with nothing to finish
	written.reset();
	ASSERT_EQ(shared_bitmap::Seal(memfd), B_OK);
	BBitmap* mapped = nullptr;
	ASSERT_EQ(shared_bitmap::Map(memfd, kWidth, kHeight, B_RGB32, &mapped), B_OK);
	std::unique_ptr<BBitmap> read(mapped);
	close(memfd);
	const uint32* q = static_cast<const uint32*>(read->Bits());
	size_t wrong = 0;
	for (size_t i = 0; i < kPixels; i++)
		wrong += q[i] != (i % 7 == 0 ? uint32(i) * 2654435761u | 1 : 0u);
	EXPECT_EQ(wrong, 0u);
}

// How many of this process's mappings show the file with inode INODE (a memfd's pages).
static int mappings_of(ino_t inode)
{
	std::ifstream maps("/proc/self/maps");
	std::string line;
	int count = 0;
	while (std::getline(maps, line)) {
		std::istringstream fields(line);
		std::string range, perms, offset, device;
		unsigned long long node = 0;
		if (fields >> range >> perms >> offset >> device >> node && node == inode)
			count++;
	}
	return count;
}

// A mapped picture's pages are let go on a thread of their own, not in the call that deletes
// its bitmap; once AwaitReleases returns they are gone. The memfd's mappings are looked up by
// its inode: an address let go may be mapped again at once by anything else in the process.
TEST(SharedBitmap, AMappedPictureIsLetGoSoonAfterItsBitmap)
{
	int memfd = -1;
	std::unique_ptr<BBitmap> written(shared_bitmap::Create(1500, 1000, B_RGB32, &memfd));
	ASSERT_TRUE(written);
	written.reset();
	ASSERT_EQ(shared_bitmap::Seal(memfd), B_OK);
	struct stat file;
	ASSERT_EQ(fstat(memfd, &file), 0);
	std::vector<BBitmap*> mapped(3, nullptr);
	for (BBitmap*& bitmap : mapped)
		ASSERT_EQ(shared_bitmap::Map(memfd, 1500, 1000, B_RGB32, &bitmap), B_OK);
	close(memfd);
	EXPECT_GE(mappings_of(file.st_ino), 3);  // one or more areas each
	for (BBitmap* bitmap : mapped)
		delete bitmap;
	shared_bitmap::AwaitReleases();
	EXPECT_EQ(mappings_of(file.st_ino), 0);
}

TEST(SharedBitmap, OnlyASealedMemfdThatHoldsThePictureIsMapped)
{
	struct Row {
		const char* what;
		size_t size;
		int seals;
		int32 width, height;
		status_t expected;
	};
	const Row rows[] = {
		{"sealed and large enough", 64, kAllSeals, 4, 4, B_OK},
		{"not sealed", 64, 0, 4, 4, B_BAD_DATA},
		{"still writable", 64, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL, 4, 4, B_BAD_DATA},
		{"sealed against writes to come", 64, F_SEAL_FUTURE_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL,
			4, 4, B_OK},
		{"may still shrink", 64, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SEAL, 4, 4, B_BAD_DATA},
		{"smaller than the picture", 60, kAllSeals, 4, 4, B_BAD_DATA},
		{"a size beyond the limit", 64, kAllSeals, 1 << 20, 1 << 20, B_BAD_DATA},
		{"an empty picture", 64, kAllSeals, 0, 4, B_BAD_DATA},
	};
	for (const Row& row : rows) {
		int fd = sealed_memfd(row.size, row.seals);
		BBitmap* bitmap = nullptr;
		EXPECT_EQ(shared_bitmap::Map(fd, row.width, row.height, B_RGB32, &bitmap), row.expected) << row.what;
		EXPECT_EQ(bitmap != nullptr, row.expected == B_OK) << row.what;
		delete bitmap;
		close(fd);
	}
	// A memfd that is not one at all (a pipe) is refused as well.
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	BBitmap* bitmap = nullptr;
	EXPECT_EQ(shared_bitmap::Map(pipeEnds[0], 4, 4, B_RGB32, &bitmap), B_BAD_DATA);
	close(pipeEnds[0]);
	close(pipeEnds[1]);
}

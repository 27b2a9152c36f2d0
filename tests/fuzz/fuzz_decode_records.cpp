// The records a decoder helper sends the viewer, as the viewer reads them: one record of any
// bytes, with up to three memfds of any size and seals beside it, through a real socket pair,
// then the checks of the reply and, for a reply that passes, the mapping of its pixels.
//
// Input: byte 0 picks the record (0 hello, 1 request, 2 reply); byte 1 the number of memfds
// (0..3); then for each memfd a size in 4 KiB pages (one byte) and its seals (one byte); the rest
// is the record.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/SharedBitmap.h"
#include "sandbox/DecodeProtocol.h"

namespace {

int make_memfd(uint8_t pages, uint8_t seals)
{
	int fd = memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0)
		return -1;
	if (ftruncate(fd, off_t(pages) * 4096) != 0) {
		close(fd);
		return -1;
	}
	fcntl(fd, F_ADD_SEALS, int(seals) & (F_SEAL_WRITE | F_SEAL_FUTURE_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL));
	return fd;
}

void send_raw(int socket, const uint8_t* bytes, size_t length, const std::vector<int>& fds)
{
	iovec io{const_cast<uint8_t*>(bytes), length};
	msghdr message{};
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
	if (!fds.empty()) {
		message.msg_control = control;
		message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
		cmsghdr* header = CMSG_FIRSTHDR(&message);
		header->cmsg_level = SOL_SOCKET;
		header->cmsg_type = SCM_RIGHTS;
		header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
		memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
	}
	sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	uint8_t kind = data[0] % 3;
	size_t count = data[1] % 4;
	size_t at = 2;
	std::vector<int> fds;
	for (size_t i = 0; i < count && at + 2 <= size; i++, at += 2) {
		int fd = make_memfd(data[at], data[at + 1]);
		if (fd >= 0)
			fds.push_back(fd);
	}
	if (at > size)
		at = size;
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
		return 0;
	send_raw(pair[0], data + at, size - at, fds);
	for (int fd : fds)
		close(fd);
	close(pair[0]);
	if (kind == 0) {
		HelperHello hello;
		decode_protocol::ReceiveHello(pair[1], &hello);
	} else if (kind == 1) {
		DecodeRequest request;
		int fd = -1;
		if (decode_protocol::ReceiveRequest(pair[1], &request, &fd) == B_OK && fd >= 0)
			close(fd);
	} else {
		DecodeReply reply;
		int fd = -1;
		if (decode_protocol::ReceiveReply(pair[1], &reply, &fd) == B_OK
			&& decode_protocol::ReplyIsSound(reply, reply.serial, fd >= 0) && fd >= 0) {
			BBitmap* bitmap = nullptr;
			if (shared_bitmap::Map(fd, reply.width, reply.height, color_space(reply.space), &bitmap) == B_OK) {
				// Every row the bitmap claims is readable.
				const uint8_t* bits = static_cast<const uint8_t*>(bitmap->Bits());
				volatile uint8_t sum = 0;
				for (size_t i = 0; i < bitmap->Length(); i += 4096)
					sum = sum + bits[i];
				sum = sum + bits[bitmap->Length() - 1];
			}
			delete bitmap;
		}
		if (fd >= 0)
			close(fd);
	}
	close(pair[1]);
	return 0;
}

/*
 * Moves fixed-size records, each with at most one descriptor beside it, over a message socket and
 * refuses input that does not match exactly. The Send functions share send_record; the Receive
 * functions share receive_record, which checks length, magic, truncation and descriptor count
 * before it fills the caller's record. ReplyIsSound then judges the fields inside a reply, so it
 * has to run before the pixels are mapped. No state is kept between calls: pairing a reply with
 * its request rests on the serial the caller passes in.
 */
#include "sandbox/DecodeProtocol.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "graphics/GraphicsDefs.h"
#include "graphics/SharedBitmap.h"

namespace decode_protocol {

namespace {

status_t send_record(int socket, const void* record, size_t size, int fd)
{
	iovec io{const_cast<void*>(record), size};
	msghdr message{};
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
	if (fd >= 0) {
		memset(control, 0, sizeof(control));
		message.msg_control = control;
		message.msg_controllen = sizeof(control);
		cmsghdr* header = CMSG_FIRSTHDR(&message);
		header->cmsg_level = SOL_SOCKET;
		header->cmsg_type = SCM_RIGHTS;
		header->cmsg_len = CMSG_LEN(sizeof(int));
		memcpy(CMSG_DATA(header), &fd, sizeof(int));
	}
	// A record goes out as one message, so a partial count is a failure, not something to resume;
	// only an interrupted call is repeated.
	for (;;) {
		ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
		if (sent == ssize_t(size))
			return B_OK;
		if (sent < 0 && errno == EINTR)
			continue;
		return B_ERROR;
	}
}

// Closes every descriptor a control message carried; returns how many there were and puts the
// first in *first.
int take_descriptors(msghdr* message, int* first)
{
	int count = 0;
	for (cmsghdr* header = CMSG_FIRSTHDR(message); header != nullptr;
		header = CMSG_NXTHDR(message, header)) {
		if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
			continue;
		// The header's own length comes off first: on 64-bit Linux a cmsg_len of 24 less 16 leaves
		// 8 bytes, two descriptors.
		size_t bytes = header->cmsg_len - CMSG_LEN(0);
		for (size_t i = 0; i + sizeof(int) <= bytes; i += sizeof(int)) {
			int fd;
			memcpy(&fd, CMSG_DATA(header) + i, sizeof(int));
			// The first stays open and passes to the caller, who must keep or close it.
			if (count == 0)
				*first = fd;
			else
				close(fd);
			count++;
		}
	}
	return count;
}

status_t receive_record(int socket, void* record, size_t size, uint32 magic, int* fd)
{
	if (fd != nullptr)
		*fd = -1;
	// One byte more than the record, so that a longer one shows as too long, not as cut.
	char buffer[64];
	iovec io{buffer, size + 1};
	// Room for a few descriptors, so that a peer sending more is caught and its extras closed.
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
	msghdr message{};
	message.msg_iov = &io;
	message.msg_iovlen = 1;
	message.msg_control = control;
	message.msg_controllen = sizeof(control);
	ssize_t got;
	do
		got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
	while (got < 0 && errno == EINTR);
	if (got < 0)
		return errno == ECONNRESET ? B_ENTRY_NOT_FOUND : B_ERROR;
	int first = -1;
	int count = take_descriptors(&message, &first);
	if (got == 0 && count == 0)
		return B_ENTRY_NOT_FOUND;
	// A record shorter than four bytes leaves this 0, which equals none of the magics.
	uint32 seen = 0;
	if (size_t(got) >= sizeof(seen))
		memcpy(&seen, buffer, sizeof(seen));
	bool sound = size_t(got) == size && seen == magic && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0
		&& count <= (fd != nullptr ? 1 : 0);
	// take_descriptors has closed the extras, so first is the only one left to release; record is
	// still untouched.
	if (!sound) {
		if (count > 0)
			close(first);
		return B_BAD_DATA;
	}
	memcpy(record, buffer, size);
	if (count == 1)
		*fd = first;
	return B_OK;
}

}  // namespace

// receive_record reads size + 1 bytes into a 64-byte buffer, so a record may be 63 bytes at most.
static_assert(sizeof(HelperHello) < 64 && sizeof(DecodeRequest) < 64 && sizeof(DecodeReply) < 64);

status_t SendHello(int socket, const HelperHello& hello)
{
	return send_record(socket, &hello, sizeof(hello), -1);
}

status_t SendRequest(int socket, const DecodeRequest& request, int fd)
{
	return send_record(socket, &request, sizeof(request), fd);
}

status_t SendReply(int socket, const DecodeReply& reply, int fd)
{
	return send_record(socket, &reply, sizeof(reply), fd);
}

status_t ReceiveHello(int socket, HelperHello* hello)
{
	// The null fd makes a greeting that carries a descriptor bad data.
	status_t status = receive_record(socket, hello, sizeof(*hello), kHelloMagic, nullptr);
	if (status == B_OK && hello->version != kVersion)
		return B_BAD_DATA;
	return status;
}

status_t ReceiveRequest(int socket, DecodeRequest* request, int* fd)
{
	return receive_record(socket, request, sizeof(*request), kRequestMagic, fd);
}

status_t ReceiveReply(int socket, DecodeReply* reply, int* fd)
{
	return receive_record(socket, reply, sizeof(*reply), kReplyMagic, fd);
}

bool ReplyIsSound(const DecodeReply& reply, uint32 serial, bool hasFd)
{
	if (reply.magic != kReplyMagic || reply.serial != serial)
		return false;
	switch (DecodeStatus(reply.status)) {
		case DecodeStatus::kDecoded:
			return hasFd && shared_bitmap::PixelBytes(reply.width, reply.height) != 0
				&& (reply.space == B_RGB32 || reply.space == B_RGBA32);
		case DecodeStatus::kNotPicture:
		case DecodeStatus::kBroken:
		case DecodeStatus::kCannotRead:
		case DecodeStatus::kFileError:
		case DecodeStatus::kTooLarge:
			return !hasFd;
		case DecodeStatus::kHelperFailed:
			return false;
	}
	// A status outside the enum, such as 9, matches no case and ends here.
	return false;
}

}  // namespace decode_protocol

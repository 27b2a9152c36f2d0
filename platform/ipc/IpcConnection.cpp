/*
 * Moves frames over a Unix stream socket in two styles that share one descriptor. The waiting
 * calls, SendFrame and ReceiveFrame, turn their timeout into one deadline and poll whenever the
 * socket would block. The others never wait: QueueFrame appends to an output buffer that Flush
 * drains, and ReadAvailable feeds received bytes to the frame reader. Connect must succeed, or an
 * open descriptor be supplied, before frames can move; Close resets both directions.
 */
#include "ipc/IpcConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ipc/Deadline.h"

namespace ipc {

namespace {

// How long to wait before trying again when a listener's backlog is momentarily full.
constexpr useconds_t kBacklogRetryDelay = 1000;

// Reads are taken in chunks of this size; the frame reader joins them.
constexpr size_t kReadChunk = 64 * 1024;

// Also returns B_OK when poll reports only a hang-up or error; the caller's next send or recv then
// yields the actual status. An interrupted poll recomputes its wait from the fixed deadline, so
// signals cannot prolong it.
status_t WaitFor(int fd, short events, bigtime_t deadline)
{
	for (;;) {
		pollfd p = {fd, events, 0};
		int n = poll(&p, 1, PollWaitUntil(deadline));
		if (n > 0)
			return B_OK;
		if (n == 0)
			return B_TIMED_OUT;
		if (errno != EINTR)
			return status_from_errno(errno);
	}
}

status_t ConnectError(int error)
{
	// ENOENT means there is no socket file, ECONNREFUSED that the file exists but nobody listens
	// on it; callers see both as an absent peer.
	if (error == ENOENT || error == ECONNREFUSED)
		return B_BAD_PORT_ID;
	return status_from_errno(error);
}

}  // namespace

status_t CheckPeerIsSameUser(int fd)
{
	ucred cred;
	socklen_t length = sizeof(cred);
	// A failed or short answer counts as a refusal, so an unidentified peer is never accepted.
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof(cred))
		return B_NOT_ALLOWED;
	return cred.uid == geteuid() ? B_OK : B_NOT_ALLOWED;
}

IpcConnection::IpcConnection(IpcConnection&& other) noexcept
	: fFd(other.fFd), fReader(std::move(other.fReader)), fOut(std::move(other.fOut)), fOutSent(other.fOutSent)
{
	other.fFd = -1;
	other.fOutSent = 0;
}

IpcConnection& IpcConnection::operator=(IpcConnection&& other) noexcept
{
	// Without this test, self-assignment would close the very descriptor it is meant to keep.
	if (this != &other) {
		Close();
		fFd = other.fFd;
		fReader = std::move(other.fReader);
		fOut = std::move(other.fOut);
		fOutSent = other.fOutSent;
		// Ownership has moved: leaving the number in `other` would make its destructor close this
		// socket.
		other.fFd = -1;
		other.fOutSent = 0;
	}
	return *this;
}

void IpcConnection::Close()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	// A fresh reader drops partial frames and any failed state but keeps the payload limit, so a
	// later Connect starts under the same limit.
	fReader = FrameReader(fReader.MaxPayload());
	std::vector<uint8>().swap(fOut);
	fOutSent = 0;
}

status_t IpcConnection::Connect(const std::string& path, bigtime_t timeout)
{
	Close();
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	// `>=` leaves room for the terminating NUL: with a 108-byte sun_path the longest path is 107
	// characters.
	if (path.size() >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	bigtime_t deadline = DeadlineAfter(timeout);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fd < 0)
		return status_from_errno(errno);
	fFd = fd;
	for (;;) {
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
			break;
		if (errno == EINTR)
			continue;
		// On a non-blocking Unix socket EAGAIN means the listener's backlog is full. Polling would
		// not help with that, so the loop sleeps briefly and retries until the deadline.
		if (errno == EAGAIN && PollWaitUntil(deadline) != 0) {
			usleep(kBacklogRetryDelay);
			continue;
		}
		status_t status = errno == EAGAIN ? B_TIMED_OUT : ConnectError(errno);
		Close();
		return status;
	}
	status_t status = CheckPeerIsSameUser(fd);
	if (status != B_OK)
		Close();
	return status;
}

status_t IpcConnection::SendFrame(uint32 kind, const void* payload, size_t size, bigtime_t timeout)
{
	if (fFd < 0)
		return B_NO_INIT;
	if (size > kMaxFramePayload)
		return B_MESSAGE_TOO_LARGE;
	uint8 header[kFrameHeaderSize];
	EncodeFrameHeader(kind, uint32(size), header);
	bigtime_t deadline = DeadlineAfter(timeout);
	const uint8* parts[2] = {header, static_cast<const uint8*>(payload)};
	size_t lengths[2] = {sizeof(header), size};
	// Header and payload share one deadline. A timeout may leave part of the frame written, after
	// which the peer can no longer find the next frame's start.
	for (int part = 0; part < 2; part++) {
		size_t done = 0;
		while (done < lengths[part]) {
			ssize_t n = send(fFd, parts[part] + done, lengths[part] - done, MSG_NOSIGNAL | MSG_DONTWAIT);
			if (n >= 0) {
				done += size_t(n);
				continue;
			}
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN)
				return errno == ECONNRESET ? B_BUSTED_PIPE : status_from_errno(errno);
			status_t status = WaitFor(fFd, POLLOUT, deadline);
			if (status != B_OK)
				return status;
		}
	}
	return B_OK;
}

status_t IpcConnection::QueueFrame(uint32 kind, const void* payload, size_t size)
{
	if (fFd < 0)
		return B_NO_INIT;
	if (size > kMaxFramePayload)
		return B_MESSAGE_TOO_LARGE;
	// Space is reclaimed only once everything queued has gone; until then new frames are appended
	// behind the unsent bytes, which keeps their order.
	if (fOutSent == fOut.size()) {
		fOut.clear();
		fOutSent = 0;
	}
	uint8 header[kFrameHeaderSize];
	EncodeFrameHeader(kind, uint32(size), header);
	fOut.insert(fOut.end(), header, header + sizeof(header));
	const uint8* bytes = static_cast<const uint8*>(payload);
	fOut.insert(fOut.end(), bytes, bytes + size);
	return B_OK;
}

status_t IpcConnection::Flush()
{
	if (fFd < 0)
		return B_NO_INIT;
	while (fOutSent < fOut.size()) {
		ssize_t n = send(fFd, fOut.data() + fOutSent, fOut.size() - fOutSent, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n >= 0) {
			// A short write just advances the offset: with 100 bytes queued and 60 taken, fOutSent
			// is 60 and the next send starts there.
			fOutSent += size_t(n);
			continue;
		}
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN)
			return B_OK;
		return errno == ECONNRESET || errno == EPIPE ? B_BUSTED_PIPE : status_from_errno(errno);
	}
	// Everything went: a large reply's buffer is not kept for the next small one.
	if (fOut.capacity() > kReadChunk)
		std::vector<uint8>().swap(fOut);
	else
		fOut.clear();
	fOutSent = 0;
	return B_OK;
}

status_t IpcConnection::ReadAvailable(size_t budget)
{
	if (fFd < 0)
		return B_NO_INIT;
	uint8 chunk[kReadChunk];
	size_t taken = 0;
	while (taken < budget) {
		// The request is capped by what remains of the budget: for 100 KiB, a full first read of
		// 64 KiB leaves at most 36 KiB for the second.
		ssize_t n = recv(fFd, chunk, std::min(sizeof(chunk), budget - taken), MSG_DONTWAIT);
		if (n > 0) {
			taken += size_t(n);
			status_t status = fReader.Feed(chunk, size_t(n));
			if (status != B_OK)
				return status;
			continue;
		}
		if (n == 0)
			return B_BUSTED_PIPE;
		if (errno == EINTR)
			continue;
		if (errno == EAGAIN)
			return B_OK;
		return errno == ECONNRESET ? B_BUSTED_PIPE : status_from_errno(errno);
	}
	return B_OK;
}

status_t IpcConnection::ReceiveFrame(Frame* frame, bigtime_t timeout)
{
	bigtime_t deadline = DeadlineAfter(timeout);
	for (;;) {
		// Looks at the reader before polling, since one earlier read may have brought several
		// frames and poll knows nothing of bytes already taken from the socket.
		if (fReader.Next(frame))
			return B_OK;
		if (fFd < 0)
			return B_NO_INIT;
		status_t status = WaitFor(fFd, POLLIN, deadline);
		if (status != B_OK)
			return status;
		status = ReadAvailable();
		// A reply followed by the peer's close still counts: hand out what arrived first.
		if (fReader.Next(frame))
			return B_OK;
		if (status != B_OK)
			return status;
	}
}

}  // namespace ipc

// One end of a connection between two processes of the same user: frames out, frames in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/FrameReader.h"

namespace ipc {

// B_OK when the process at the other end of the Unix socket `fd` runs as this user;
// B_NOT_ALLOWED otherwise.
status_t CheckPeerIsSameUser(int fd);

class IpcConnection {
public:
	IpcConnection() = default;
	// Takes ownership of a connected, non-blocking socket.
	explicit IpcConnection(int fd) : fFd(fd) {}
	~IpcConnection() { Close(); }
	IpcConnection(IpcConnection&& other) noexcept;
	IpcConnection& operator=(IpcConnection&& other) noexcept;
	IpcConnection(const IpcConnection&) = delete;
	IpcConnection& operator=(const IpcConnection&) = delete;

	// Connects to the socket at `path` within `timeout` µs and checks that the listener is this
	// user's. B_BAD_PORT_ID when nobody listens there, B_TIMED_OUT, B_NOT_ALLOWED.
	status_t Connect(const std::string& path, bigtime_t timeout);

	// Writes one whole frame within `timeout` µs. Writing to a peer that has gone never raises
	// SIGPIPE: it returns B_BUSTED_PIPE.
	status_t SendFrame(uint32 kind, const void* payload, size_t size, bigtime_t timeout);

	// Waits up to `timeout` µs (B_INFINITE_TIMEOUT: no limit) for the next frame. A peer that
	// closes the connection or dies ends the wait at once with B_BUSTED_PIPE; malformed bytes
	// give B_BAD_DATA or B_MESSAGE_TOO_LARGE, after which the connection is only good to close.
	status_t ReceiveFrame(Frame* frame, bigtime_t timeout);

	// Reads what the socket holds without waiting, at most `budget` bytes, and cuts it into
	// frames, which Next() hands out. B_BUSTED_PIPE once the peer has closed; for the server's
	// poll loop, which reads a little from each peer in turn so that none keeps it busy.
	status_t ReadAvailable(size_t budget = SIZE_MAX);
	bool Next(Frame* frame) { return fReader.Next(frame); }
	// Frames longer than `maxPayload` are refused from now on (and after Close).
	void LimitPayload(uint32 maxPayload) { fReader = FrameReader(maxPayload); }
	// Memory held by frames that have not been handed out, whole or in part.
	size_t HeldInput() const { return fReader.HeldBytes(); }
	bool HasPartialFrame() const { return fReader.HasPartialFrame(); }
	bool HasCompleteFrame() const { return fReader.HasCompleteFrame(); }

	// Queues one frame for sending without waiting; Flush() writes what the socket takes.
	// For the server's loop, which never blocks on one peer.
	status_t QueueFrame(uint32 kind, const void* payload, size_t size);
	// Writes queued bytes until the socket is full. B_OK (whether or not all went), or the
	// error that ends the connection (B_BUSTED_PIPE when the peer has gone).
	status_t Flush();
	size_t QueuedOutput() const { return fOut.size() - fOutSent; }

	bool IsOpen() const { return fFd >= 0; }
	int Fd() const { return fFd; }
	void Close();

private:
	int fFd = -1;
	FrameReader fReader;
	std::vector<uint8> fOut;  // queued frames; the first fOutSent bytes are gone
	size_t fOutSent = 0;
};

}  // namespace ipc

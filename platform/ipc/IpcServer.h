// A poll loop over a listener and its connections: frames in, handed to a handler; replies out.
// No peer can hold the loop up: sockets are never waited on, replies wait in a queue of their
// connection, and a peer that stops reading or sending midway is dropped after a while.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>

#include "ipc/IpcListener.h"

namespace ipc {

typedef uint64 ConnectionId;

// Who is at the other end of a connection, as the kernel tells it.
struct PeerCredentials {
	uid_t uid = uid_t(-1);
	pid_t pid = -1;
};

// What one server lets its peers hold, so that its memory stays bounded whatever they do.
struct ServerLimits {
	// Connections open at once. One more takes the place of the oldest idle connection (no
	// frame under way, no reply queued); when none is idle it is accepted and closed at once
	// (its client sees the peer gone). A flood of connections costs a descriptor each for a
	// moment only, and connections held open and idle keep nobody out.
	size_t maxConnections = 64;
	// The longest frame a peer may send; a longer one closes its connection.
	uint32 maxFramePayload = kMaxFramePayload;
	// Bytes of frames under way, all connections together: the connection holding the most is
	// closed when a read takes the sum past this.
	size_t maxHeldInput = 64u << 20;
	// Replies waiting for a peer that does not read: past this its connection is closed; past
	// the second, for all connections together, the connection whose reply goes over is.
	size_t maxQueuedOutput = 4u << 20;
	size_t maxQueuedOutputTotal = 64u << 20;
	// A peer that leaves a frame half sent, or queued replies untaken, for this long is gone.
	bigtime_t stallTimeout = kWriteStallTimeout;
};

class IpcServer {
public:
	// Called in the loop's thread for every frame that arrives. `id` names the connection for
	// Reply(), `peer` the process at its other end; the frame may be moved from. A status other
	// than B_OK (the frame did not hold what it should) closes that connection.
	typedef std::function<status_t(ConnectionId id, const PeerCredentials& peer, Frame& frame)>
		Handler;

	// The listener must be listening and outlive the server.
	explicit IpcServer(IpcListener* listener, const ServerLimits& limits = ServerLimits());
	~IpcServer();
	IpcServer(const IpcServer&) = delete;
	IpcServer& operator=(const IpcServer&) = delete;

	// Serves until Stop(), or until `idleTimeout` µs have passed with no connection open and
	// no frame received; then returns B_OK (stopped) or B_TIMED_OUT (idle). A connection that
	// sends malformed or oversized bytes, closes, or breaks a limit above is closed alone.
	// When the process runs out of descriptors the loop takes and closes waiting connections
	// rather than spin on a listener that stays readable.
	status_t Run(const Handler& handler, bigtime_t idleTimeout = B_INFINITE_TIMEOUT);
	// Ends Run() soon; any thread, also a signal handler.
	void Stop();

	// Queues a reply frame on connection `id` and writes what the socket takes; never waits.
	// Any thread, also while Run() is in the handler. B_BAD_PORT_ID when that connection has
	// closed meanwhile; B_NO_MEMORY when its peer leaves too much unread (it is then closed).
	status_t Reply(ConnectionId id, const void* payload, size_t size);

	size_t ConnectionCount() const;

private:
	struct Peer {
		Peer(IpcConnection&& c, PeerCredentials p) : connection(std::move(c)), credentials(p) {}
		IpcConnection connection;
		PeerCredentials credentials;
		std::mutex sendLock;        // the queue of replies; reads stay with the loop
		bigtime_t inputSince = 0;   // when the frame under way began arriving, 0: none
		bigtime_t outputSince = 0;  // when the queued replies last moved, 0: none queued
		bool failed = false;        // to be dropped by the loop
	};
	typedef std::map<ConnectionId, std::shared_ptr<Peer>> PeerMap;

	void AcceptAll();
	bool DropOldestIdlePeer();
	void RefuseOneForWantOfDescriptors();
	void ServeReadable(ConnectionId id, const std::shared_ptr<Peer>& peer, const Handler& handler);
	bool HandleFrames(ConnectionId id, const std::shared_ptr<Peer>& peer, const Handler& handler);
	bool HasServableFrames() const;
	void FlushPeer(const std::shared_ptr<Peer>& peer);
	void DropBrokenPeers(bigtime_t now);
	void DropLargestHolder();
	bigtime_t NextStallDeadline() const;
	void Drop(ConnectionId id);
	void Wake();

	IpcListener* fListener;
	ServerLimits fLimits;
	int fWakeFd = -1;
	int fSpareFd = -1;  // given up to take a connection when descriptors run out
	bigtime_t fAcceptPausedUntil = 0;
	std::atomic<size_t> fQueuedTotal{0};  // the sum of every peer's queued output
	std::atomic<bool> fStopRequested{false};
	mutable std::mutex fLock;
	PeerMap fPeers;
	ConnectionId fNextId = 1;
};

}  // namespace ipc

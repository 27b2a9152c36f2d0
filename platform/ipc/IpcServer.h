// A poll loop over a listener and its connections: frames in, handed to a handler; replies out.
#pragma once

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

class IpcServer {
public:
	// Called in the loop's thread for every frame that arrives. `id` names the connection for
	// Reply(), `peer` the process at its other end; the frame may be moved from. A status other
	// than B_OK (the frame did not hold what it should) closes that connection.
	typedef std::function<status_t(ConnectionId id, const PeerCredentials& peer, Frame& frame)>
		Handler;

	// The listener must be listening and outlive the server.
	explicit IpcServer(IpcListener* listener);
	~IpcServer();
	IpcServer(const IpcServer&) = delete;
	IpcServer& operator=(const IpcServer&) = delete;

	// Serves until Stop(), or until `idleTimeout` µs have passed with no connection open and
	// no frame received; then returns B_OK (stopped) or B_TIMED_OUT (idle). A connection that
	// sends malformed or oversized bytes, or closes, is closed alone.
	status_t Run(const Handler& handler, bigtime_t idleTimeout = B_INFINITE_TIMEOUT);
	// Ends Run() soon; any thread.
	void Stop();

	// Sends a reply frame on connection `id`; any thread, also while Run() is in the handler.
	// B_BAD_PORT_ID when that connection has closed meanwhile.
	status_t Reply(ConnectionId id, const void* payload, size_t size);

	size_t ConnectionCount() const;

private:
	struct Peer {
		Peer(IpcConnection&& c, PeerCredentials p) : connection(std::move(c)), credentials(p) {}
		IpcConnection connection;
		PeerCredentials credentials;
		std::mutex sendLock;  // replies from other threads; reads stay with the loop
	};

	void AcceptAll();
	void ServeReadable(ConnectionId id, const Handler& handler);
	void Drop(ConnectionId id);

	IpcListener* fListener;
	int fWakeFd = -1;
	mutable std::mutex fLock;
	std::map<ConnectionId, std::shared_ptr<Peer>> fPeers;
	ConnectionId fNextId = 1;
};

}  // namespace ipc

#include "ipc/IpcServer.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ipc/Deadline.h"

namespace ipc {

namespace {

// Bytes read from one peer per turn of the loop, so that a peer that writes without pause
// shares the loop with the others.
constexpr size_t kReadBudget = 256 * 1024;

// When no descriptor can be had even for the spare, the listener is left alone this long
// rather than polled again at once (it stays readable while connections wait).
constexpr bigtime_t kAcceptBackoff = 100000;

int OpenSpareDescriptor()
{
	return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool OutOfDescriptors(status_t status)
{
	return status == B_NO_MORE_FDS;
}

}  // namespace

IpcServer::IpcServer(IpcListener* listener, const ServerLimits& limits)
	: fListener(listener), fLimits(limits), fWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
	  fSpareFd(OpenSpareDescriptor())
{
}

IpcServer::~IpcServer()
{
	if (fWakeFd >= 0)
		close(fWakeFd);
	if (fSpareFd >= 0)
		close(fSpareFd);
}

void IpcServer::Wake()
{
	uint64 one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;  // a counter already set wakes the loop all the same
}

void IpcServer::Stop()
{
	fStopRequested = true;
	Wake();
}

size_t IpcServer::ConnectionCount() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fPeers.size();
}

// The reserved-descriptor way out of EMFILE: the spare is given up for one accept, the
// connection is closed at once (its client sees the peer gone and may try again), and the
// spare is taken back. Without a spare the listener rests for a moment.
void IpcServer::RefuseOneForWantOfDescriptors()
{
	if (fSpareFd >= 0) {
		close(fSpareFd);
		fSpareFd = -1;
		IpcConnection refused;
		fListener->Accept(&refused);
		refused.Close();
		fSpareFd = OpenSpareDescriptor();
	}
	if (fSpareFd < 0)
		fAcceptPausedUntil = DeadlineAfter(kAcceptBackoff);
}

void IpcServer::AcceptAll()
{
	for (;;) {
		IpcConnection connection;
		status_t status = fListener->Accept(&connection);
		if (status == B_NOT_ALLOWED)
			continue;  // another user's process: already closed
		if (OutOfDescriptors(status)) {
			RefuseOneForWantOfDescriptors();
			return;
		}
		if (status != B_OK)
			return;
		PeerCredentials credentials;
		ucred cred;
		socklen_t length = sizeof(cred);
		if (getsockopt(connection.Fd(), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0) {
			credentials.uid = cred.uid;
			credentials.pid = cred.pid;
		}
		connection.LimitPayload(fLimits.maxFramePayload);
		if (ConnectionCount() >= fLimits.maxConnections && !DropOldestIdlePeer())
			continue;  // every place is busy: closed as it goes out of scope
		std::lock_guard<std::mutex> hold(fLock);
		fPeers.emplace(fNextId++, std::make_shared<Peer>(std::move(connection), credentials));
	}
}

// At the cap a new connection takes the place of the oldest that is doing nothing (no frame
// under way, no reply queued), so that connections held open and idle keep nobody out.
bool IpcServer::DropOldestIdlePeer()
{
	ConnectionId oldest = 0;
	{
		std::lock_guard<std::mutex> hold(fLock);
		for (auto& [id, peer] : fPeers) {
			std::lock_guard<std::mutex> sending(peer->sendLock);
			if (!peer->connection.HasPartialFrame() && !peer->connection.HasCompleteFrame()
				&& peer->connection.QueuedOutput() == 0) {
				oldest = id;  // the map is ordered by id: the first idle one is the oldest
				break;
			}
		}
	}
	if (oldest == 0)
		return false;
	Drop(oldest);
	return true;
}

void IpcServer::Drop(ConnectionId id)
{
	std::shared_ptr<Peer> peer;
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto found = fPeers.find(id);
		if (found == fPeers.end())
			return;
		peer = std::move(found->second);
		fPeers.erase(found);
	}
	// A reply being queued elsewhere keeps its own reference; the socket closes after it.
	std::lock_guard<std::mutex> sending(peer->sendLock);
	fQueuedTotal -= peer->connection.QueuedOutput();
	peer->connection.Close();
}

void IpcServer::ServeReadable(ConnectionId id, const std::shared_ptr<Peer>& peer, const Handler& handler)
{
	status_t status = peer->connection.ReadAvailable(kReadBudget);
	// Frames that arrived whole before a close or a malformed tail are still served.
	bool completed = peer->connection.HasCompleteFrame();
	if (!HandleFrames(id, peer, handler))
		status = B_BAD_DATA;
	if (status != B_OK && !(status == B_BUSTED_PIPE && peer->connection.HasCompleteFrame())) {
		Drop(id);
		return;
	}
	if (!peer->connection.HasPartialFrame())
		peer->inputSince = 0;
	else if (completed || peer->inputSince == 0)
		peer->inputSince = MonotonicNow();
}

// Hands the peer's complete frames to the handler while its replies go out: a peer whose
// replies wait is served no further until it takes them, so that one that sends without
// reading costs one reply's work, not one for every request it has sent. False when the
// handler refused a frame.
bool IpcServer::HandleFrames(ConnectionId id, const std::shared_ptr<Peer>& peer, const Handler& handler)
{
	Frame frame;
	for (;;) {
		{
			std::lock_guard<std::mutex> sending(peer->sendLock);
			if (peer->failed || peer->connection.QueuedOutput() > 0 || !peer->connection.IsOpen())
				return true;
		}
		if (!peer->connection.Next(&frame))
			return true;
		if (handler(id, peer->credentials, frame) != B_OK)
			return false;
	}
}

void IpcServer::FlushPeer(const std::shared_ptr<Peer>& peer)
{
	std::lock_guard<std::mutex> sending(peer->sendLock);
	size_t before = peer->connection.QueuedOutput();
	if (before == 0 || !peer->connection.IsOpen())
		return;
	status_t status = peer->connection.Flush();
	size_t after = peer->connection.QueuedOutput();
	fQueuedTotal -= before - after;
	if (status != B_OK) {
		peer->failed = true;
		return;
	}
	if (after == 0)
		peer->outputSince = 0;
	else if (after < before)
		peer->outputSince = MonotonicNow();
}

status_t IpcServer::Reply(ConnectionId id, const void* payload, size_t size)
{
	std::shared_ptr<Peer> peer;
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto found = fPeers.find(id);
		if (found == fPeers.end())
			return B_BAD_PORT_ID;
		peer = found->second;
	}
	std::lock_guard<std::mutex> sending(peer->sendLock);
	if (!peer->connection.IsOpen() || peer->failed)
		return B_BAD_PORT_ID;
	size_t before = peer->connection.QueuedOutput();
	size_t frame = kFrameHeaderSize + size;
	if (before + frame > fLimits.maxQueuedOutput || fQueuedTotal + frame > fLimits.maxQueuedOutputTotal) {
		peer->failed = true;
		Wake();
		return B_NO_MEMORY;
	}
	status_t status = peer->connection.QueueFrame(kFrameReply, payload, size);
	if (status == B_OK)
		status = peer->connection.Flush();
	fQueuedTotal += peer->connection.QueuedOutput();
	fQueuedTotal -= before;
	if (status != B_OK) {
		peer->failed = true;
		Wake();
		return status == B_BUSTED_PIPE ? B_BAD_PORT_ID : status;
	}
	if (peer->connection.QueuedOutput() == 0) {
		peer->outputSince = 0;
	} else {
		if (peer->outputSince == 0)
			peer->outputSince = MonotonicNow();
		Wake();  // the loop is to wait for room in this socket too
	}
	return B_OK;
}

void IpcServer::DropLargestHolder()
{
	ConnectionId largest = 0;
	size_t most = 0, total = 0;
	{
		std::lock_guard<std::mutex> hold(fLock);
		for (auto& [id, peer] : fPeers) {
			size_t held = peer->connection.HeldInput();
			total += held;
			if (held > most) {
				most = held;
				largest = id;
			}
		}
	}
	if (total > fLimits.maxHeldInput && largest != 0)
		Drop(largest);
}

void IpcServer::DropBrokenPeers(bigtime_t now)
{
	std::vector<ConnectionId> broken;
	{
		std::lock_guard<std::mutex> hold(fLock);
		for (auto& [id, peer] : fPeers) {
			std::lock_guard<std::mutex> sending(peer->sendLock);
			bool stalledIn = peer->inputSince != 0 && now - peer->inputSince >= fLimits.stallTimeout;
			bool stalledOut = peer->outputSince != 0 && now - peer->outputSince >= fLimits.stallTimeout;
			if (peer->failed || stalledIn || stalledOut)
				broken.push_back(id);
		}
	}
	for (ConnectionId id : broken)
		Drop(id);
}

bool IpcServer::HasServableFrames() const
{
	std::lock_guard<std::mutex> hold(fLock);
	for (auto& [id, peer] : fPeers) {
		std::lock_guard<std::mutex> sending(peer->sendLock);
		if (peer->connection.HasCompleteFrame() && peer->connection.QueuedOutput() == 0 && !peer->failed)
			return true;
	}
	return false;
}

bigtime_t IpcServer::NextStallDeadline() const
{
	bigtime_t next = B_INFINITE_TIMEOUT;
	std::lock_guard<std::mutex> hold(fLock);
	for (auto& [id, peer] : fPeers) {
		std::lock_guard<std::mutex> sending(peer->sendLock);
		if (peer->inputSince != 0)
			next = std::min(next, peer->inputSince + fLimits.stallTimeout);
		if (peer->outputSince != 0)
			next = std::min(next, peer->outputSince + fLimits.stallTimeout);
	}
	return next;
}

status_t IpcServer::Run(const Handler& handler, bigtime_t idleTimeout)
{
	bigtime_t idleDeadline = DeadlineAfter(idleTimeout);
	for (;;) {
		bigtime_t now = MonotonicNow();
		bool accepting = now >= fAcceptPausedUntil;
		std::vector<pollfd> fds = {{fWakeFd, POLLIN, 0}, {accepting ? fListener->Fd() : -1, POLLIN, 0}};
		std::vector<std::pair<ConnectionId, std::shared_ptr<Peer>>> peers;
		{
			std::lock_guard<std::mutex> hold(fLock);
			for (auto& [id, peer] : fPeers) {
				std::lock_guard<std::mutex> sending(peer->sendLock);
				// A peer whose replies wait is not read from until it takes them.
				short events = peer->connection.QueuedOutput() > 0 ? POLLOUT : POLLIN;
				fds.push_back({peer->connection.Fd(), events, 0});
				peers.emplace_back(id, peer);
			}
		}
		bigtime_t wakeAt = NextStallDeadline();
		if (HasServableFrames())
			wakeAt = 0;  // frames held back while replies went out (from another thread)
		if (!accepting)
			wakeAt = std::min(wakeAt, fAcceptPausedUntil);
		if (peers.empty())
			wakeAt = std::min(wakeAt, idleDeadline);
		int n = poll(fds.data(), fds.size(), PollWaitUntil(wakeAt));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return status_from_errno(errno);
		if (fds[0].revents != 0) {
			uint64 count;
			ssize_t got = read(fWakeFd, &count, sizeof(count));
			(void)got;  // the wake-up itself is the news
		}
		if (fStopRequested.exchange(false)) {
			for (auto& [id, peer] : peers)
				FlushPeer(peer);  // replies already queued go out if the socket takes them
			return B_OK;
		}
		if (n == 0 && peers.empty() && PollWaitUntil(idleDeadline) == 0)
			return B_TIMED_OUT;
		if (fds[1].revents != 0)
			AcceptAll();
		for (size_t i = 0; i < peers.size(); i++) {
			short revents = fds[i + 2].revents;
			if (revents & POLLOUT)
				FlushPeer(peers[i].second);
			if (revents & (POLLIN | POLLHUP | POLLERR)) {
				ServeReadable(peers[i].first, peers[i].second, handler);
				DropLargestHolder();
			} else if (peers[i].second->connection.HasCompleteFrame()
				&& !HandleFrames(peers[i].first, peers[i].second, handler)) {
				Drop(peers[i].first);  // frames held back while its replies went out
			}
		}
		DropBrokenPeers(MonotonicNow());
		if (n > 0 || !peers.empty())
			idleDeadline = DeadlineAfter(idleTimeout);
	}
}

}  // namespace ipc

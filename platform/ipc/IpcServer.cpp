#include "ipc/IpcServer.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ipc/Deadline.h"

namespace ipc {

IpcServer::IpcServer(IpcListener* listener)
	: fListener(listener), fWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

IpcServer::~IpcServer()
{
	if (fWakeFd >= 0)
		close(fWakeFd);
}

void IpcServer::Stop()
{
	uint64 one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;  // a counter already set wakes the loop all the same
}

size_t IpcServer::ConnectionCount() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fPeers.size();
}

void IpcServer::AcceptAll()
{
	for (;;) {
		IpcConnection connection;
		status_t status = fListener->Accept(&connection);
		if (status == B_NOT_ALLOWED)
			continue;  // another user's process: already closed
		if (status != B_OK)
			return;
		PeerCredentials credentials;
		ucred cred;
		socklen_t length = sizeof(cred);
		if (getsockopt(connection.Fd(), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0) {
			credentials.uid = cred.uid;
			credentials.pid = cred.pid;
		}
		std::lock_guard<std::mutex> hold(fLock);
		fPeers.emplace(fNextId++, std::make_shared<Peer>(std::move(connection), credentials));
	}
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
	// A reply being written elsewhere keeps its own reference; the socket closes after it.
	std::lock_guard<std::mutex> sending(peer->sendLock);
	peer->connection.Close();
}

void IpcServer::ServeReadable(ConnectionId id, const Handler& handler)
{
	std::shared_ptr<Peer> peer;
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto found = fPeers.find(id);
		if (found == fPeers.end())
			return;
		peer = found->second;
	}
	status_t status = peer->connection.ReadAvailable();
	Frame frame;
	// Frames that arrived whole before a close or a malformed tail are still served.
	bool refused = false;
	while (!refused && peer->connection.Next(&frame))
		refused = handler(id, peer->credentials, frame) != B_OK;
	if (refused)
		status = B_BAD_DATA;
	if (status != B_OK)
		Drop(id);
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
	if (!peer->connection.IsOpen())
		return B_BAD_PORT_ID;
	return peer->connection.SendFrame(kFrameReply, payload, size, kWriteStallTimeout);
}

status_t IpcServer::Run(const Handler& handler, bigtime_t idleTimeout)
{
	bigtime_t idleDeadline = DeadlineAfter(idleTimeout);
	for (;;) {
		std::vector<pollfd> fds = {{fWakeFd, POLLIN, 0}, {fListener->Fd(), POLLIN, 0}};
		std::vector<ConnectionId> ids;
		{
			std::lock_guard<std::mutex> hold(fLock);
			for (auto& [id, peer] : fPeers) {
				fds.push_back({peer->connection.Fd(), POLLIN, 0});
				ids.push_back(id);
			}
		}
		int wait = ids.empty() ? PollWaitUntil(idleDeadline) : -1;
		int n = poll(fds.data(), fds.size(), wait);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return status_from_errno(errno);
		if (n == 0)
			return B_TIMED_OUT;
		if (fds[0].revents != 0) {
			uint64 count;
			ssize_t got = read(fWakeFd, &count, sizeof(count));
			(void)got;  // the wake-up itself is the news
			return B_OK;
		}
		if (fds[1].revents != 0)
			AcceptAll();
		for (size_t i = 0; i < ids.size(); i++) {
			if (fds[i + 2].revents != 0)
				ServeReadable(ids[i], handler);
		}
		idleDeadline = DeadlineAfter(idleTimeout);
	}
}

}  // namespace ipc

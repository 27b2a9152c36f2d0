// BMessengerRemote over a socket: one request frame out, one reply frame back.
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

#include "app/Message.h"
#include "app/Messenger.h"
#include "app/RemoteMessaging.h"
#include "ipc/Deadline.h"
#include "ipc/IpcConnection.h"
#include "ipc/SocketPath.h"

namespace ipc {

namespace {

// Connecting to a local socket answers at once; this only bounds a listener's full backlog
// when a messenger is made or asked whether it is valid.
constexpr bigtime_t kConnectTimeout = 100000;

class RemoteTarget : public BMessengerRemote {
public:
	explicit RemoteTarget(std::string path) : fPath(std::move(path)) {}

	status_t Open()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return EnsureConnected(DeadlineAfter(kConnectTimeout));
	}

	bool IsValid() const override
	{
		std::lock_guard<std::mutex> hold(fLock);
		return EnsureConnected(DeadlineAfter(kConnectTimeout)) == B_OK;
	}

	team_id Team() const override
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fTeam;
	}

	status_t SendMessage(const BMessage* message, BHandler* replyTo, bigtime_t timeout) override
	{
		if (replyTo != nullptr)
			return B_BAD_VALUE;  // a reply could not find its way back into this process
		return Exchange(message, kFrameMessage, nullptr, timeout, 0);
	}

	status_t SendMessage(const BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
		bigtime_t replyTimeout) override
	{
		return Exchange(message, kFrameRequest, reply, deliveryTimeout, replyTimeout);
	}

private:
	// A kept connection whose peer has closed, or that holds bytes nobody asked for, is
	// replaced by a new one.
	bool ConnectionIsFresh() const
	{
		if (!fConnection.IsOpen())
			return false;
		pollfd p = {fConnection.Fd(), POLLIN, 0};
		return poll(&p, 1, 0) == 0;
	}

	status_t EnsureConnected(bigtime_t deadline) const
	{
		if (ConnectionIsFresh())
			return B_OK;
		bigtime_t left = deadline == B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT : deadline - MonotonicNow();
		status_t status = fConnection.Connect(fPath, left < 0 ? 0 : left);
		if (status == B_OK) {
			ucred cred;
			socklen_t length = sizeof(cred);
			if (getsockopt(fConnection.Fd(), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0)
				fTeam = cred.pid;
		}
		return status;
	}

	status_t Exchange(const BMessage* message, uint32 kind, BMessage* reply,
		bigtime_t deliveryTimeout, bigtime_t replyTimeout)
	{
		if (message == nullptr)
			return B_BAD_VALUE;
		ssize_t size = message->FlattenedSize();
		if (size < 0)
			return status_t(size);
		if (size_t(size) > kMaxFramePayload)
			return B_MESSAGE_TOO_LARGE;
		std::vector<char> bytes(static_cast<size_t>(size));
		status_t status = message->Flatten(bytes.data(), size);
		if (status != B_OK)
			return status;

		std::lock_guard<std::mutex> hold(fLock);
		bigtime_t deadline = DeadlineAfter(deliveryTimeout);
		status = EnsureConnected(deadline);
		if (status == B_OK)
			status = fConnection.SendFrame(kind, bytes.data(), bytes.size(), Remaining(deadline));
		if (status == B_OK && reply != nullptr)
			status = AwaitReply(reply, replyTimeout);
		if (status != B_OK)
			fConnection.Close();  // the stream's state is unknown: the next call starts afresh
		return status;
	}

	status_t AwaitReply(BMessage* reply, bigtime_t timeout)
	{
		Frame frame;
		status_t status = fConnection.ReceiveFrame(&frame, timeout);
		if (status == B_BUSTED_PIPE)
			return B_BAD_PORT_ID;  // the target ended before it answered
		if (status != B_OK)
			return status;
		if (frame.kind != kFrameReply)
			return B_BAD_REPLY;
		status = reply->Unflatten(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
		return status == B_OK ? B_OK : B_BAD_REPLY;
	}

	static bigtime_t Remaining(bigtime_t deadline)
	{
		if (deadline == B_INFINITE_TIMEOUT)
			return B_INFINITE_TIMEOUT;
		bigtime_t left = deadline - MonotonicNow();
		return left < 0 ? 0 : left;
	}

	mutable std::mutex fLock;
	std::string fPath;
	mutable IpcConnection fConnection;
	mutable team_id fTeam = -1;
};

}  // namespace

std::shared_ptr<BMessengerRemote> ResolveRemoteTarget(const char* signature, status_t* result)
{
	std::string path;
	status_t status = SocketPathFor(signature, &path);
	if (status != B_OK) {
		*result = status == B_BAD_VALUE || status == B_NAME_TOO_LONG ? B_BAD_VALUE : status;
		return nullptr;
	}
	auto target = std::make_shared<RemoteTarget>(path);
	status = target->Open();
	if (status != B_OK) {
		*result = status == B_BAD_PORT_ID ? B_NAME_NOT_FOUND : status;
		return nullptr;
	}
	*result = B_OK;
	return target;
}

}  // namespace ipc

void gp_install_remote_messaging()
{
	static std::once_flag installed;
	std::call_once(installed, [] {
		BMessenger::SetRemoteResolver([](const char* signature, team_id, status_t* result) {
			return ipc::ResolveRemoteTarget(signature, result);
		});
	});
}

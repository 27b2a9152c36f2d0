/*
 * Claims a socket path for one process and accepts connections on it from the same user. An
 * exclusive lock on a neighbouring file decides who owns the path, and is held from before the
 * socket is created until after it is removed. Accept hands each admitted descriptor to an
 * IpcConnection, which then owns it.
 */
#include "ipc/IpcListener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ipc/SocketPath.h"

namespace ipc {

namespace {

// Connections that may wait to be accepted; a busy client retries when the queue is full.
constexpr int kListenBacklog = 64;

}  // namespace

status_t IpcListener::Listen(const char* signature)
{
	std::string path;
	status_t status = SocketPathFor(signature, &path);
	if (status != B_OK)
		return status;
	return ListenAt(path);
}

status_t IpcListener::ListenAt(const std::string& path)
{
	Close();
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);

	std::string lockPath = path + ".lock";
	fLockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fLockFd < 0)
		return status_from_errno(errno);
	// LOCK_NB makes a second instance fail here, before the unlink below could remove the running
	// one's socket.
	if (flock(fLockFd, LOCK_EX | LOCK_NB) != 0) {
		status_t status = errno == EWOULDBLOCK ? B_ALREADY_RUNNING : status_from_errno(errno);
		Close();
		return status;
	}
	// Holding the lock, any socket at the path was left by a process that is gone.
	unlink(path.c_str());
	fFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (fFd < 0 || bind(fFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
		|| listen(fFd, kListenBacklog) != 0) {
		status_t status = status_from_errno(errno);
		Close();
		return status;
	}
	// Recorded only after listen succeeds; Close removes a socket file only when this is set.
	fPath = path;
	return B_OK;
}

status_t IpcListener::Accept(IpcConnection* connection)
{
	if (fFd < 0)
		return B_NO_INIT;
	// Linux does not pass the listener's non-blocking mode on to accepted sockets, so it is
	// requested here.
	int fd = accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
	if (fd < 0)
		return errno == EAGAIN ? B_WOULD_BLOCK : status_from_errno(errno);
	if (CheckPeerIsSameUser(fd) != B_OK) {
		close(fd);
		return B_NOT_ALLOWED;
	}
	*connection = IpcConnection(fd);
	return B_OK;
}

void IpcListener::Close()
{
	// The socket file goes while the lock is still held. Released earlier, the lock could let a
	// new instance bind the path and then lose its socket to this unlink.
	if (fFd >= 0) {
		close(fFd);
		if (!fPath.empty())
			unlink(fPath.c_str());
	}
	fFd = -1;
	fPath.clear();
	if (fLockFd >= 0)
		close(fLockFd);
	fLockFd = -1;
}

}  // namespace ipc

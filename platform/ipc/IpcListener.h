// The listening end of an application's socket; holding it makes this process the one instance.
#pragma once

#include <string>

#include "ipc/IpcConnection.h"

namespace ipc {

class IpcListener {
public:
	IpcListener() = default;
	~IpcListener() { Close(); }
	IpcListener(const IpcListener&) = delete;
	IpcListener& operator=(const IpcListener&) = delete;

	// Listens under `signature` in the user's socket directory. B_ALREADY_RUNNING when another
	// process already listens there (a lock beside the socket tells, without a race between two
	// starting at once); a socket left behind by a process that died is replaced.
	status_t Listen(const char* signature);
	// The same at an explicit socket path.
	status_t ListenAt(const std::string& path);

	// Takes one waiting connection without blocking. B_WOULD_BLOCK when none waits;
	// B_NOT_ALLOWED when it came from another user's process, which is then closed at once.
	status_t Accept(IpcConnection* connection);

	int Fd() const { return fFd; }
	const std::string& Path() const { return fPath; }
	// Stops listening, removes the socket and lets another instance start.
	void Close();

private:
	int fFd = -1;
	int fLockFd = -1;
	std::string fPath;
};

}  // namespace ipc

// Messengers to applications in other processes of this user, through the sockets of this
// folder: installing the resolver BMessenger asks for signatures outside this process.
#pragma once

#include <memory>
#include <string>

#include "app/MessengerRemote.h"

// Makes BMessenger(signature) reach other processes; idempotent, any thread. The roster calls
// it before it launches or looks for anything.
void gp_install_remote_messaging();

namespace ipc {

// The target of one signature: a connection to its socket, opened on demand and kept.
std::shared_ptr<BMessengerRemote> ResolveRemoteTarget(const char* signature, status_t* result);

}  // namespace ipc

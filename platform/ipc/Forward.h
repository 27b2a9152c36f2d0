// Bare declarations of the socket transport's classes, for headers that only pass them around.
#pragma once

namespace ipc {
class FrameReader;
class IpcConnection;
class IpcListener;
class IpcServer;
struct Frame;
struct PeerCredentials;
}  // namespace ipc

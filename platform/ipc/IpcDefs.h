// Shared constants of the messaging between processes: frame layout, limits and time-outs.
#pragma once

#include "support/SupportDefs.h"

namespace ipc {

// Every frame starts with this word so that a stray writer is told from one of ours at once.
constexpr uint32 kFrameMagic = FourCC("GPmf");

// A frame header: magic, kind, payload length; three little-endian 32-bit words.
constexpr size_t kFrameHeaderSize = 12;

// The largest payload accepted. Settings and argument lists are a few kilobytes; 16 MiB leaves
// room for long lists of entries while keeping a hostile length from exhausting memory.
constexpr uint32 kMaxFramePayload = 16u * 1024u * 1024u;

// What a frame carries. A request expects a reply frame on the same connection.
enum FrameKind : uint32 {
	kFrameMessage = 1,  // a flattened message, no reply wanted
	kFrameRequest = 2,  // a flattened message whose sender waits for the reply
	kFrameReply = 3,    // the reply to the last request on this connection
};

// Longest wait for a peer that takes part in a connection but does not read what we write.
// It only ever ends a stuck exchange; a live peer empties a socket buffer in microseconds.
constexpr bigtime_t kWriteStallTimeout = 5000000;

}  // namespace ipc

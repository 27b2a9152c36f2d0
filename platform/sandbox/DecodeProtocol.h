// What a viewer and a decoder helper say to each other over their socket pair (SOCK_SEQPACKET,
// so every message arrives whole or not at all). Each message is one fixed-size record; a
// descriptor travels beside it (SCM_RIGHTS). The helper greets once when it is locked down;
// then, one at a time, the viewer sends a request with the picture file's descriptor and the
// helper answers with a reply, carrying a sealed memfd of pixels when it decoded the picture.
//
// Bytes from a helper are read as bytes from a file are: sizes, counts and every field are
// checked here, before anything is mapped or allocated.
#pragma once

#include "support/SupportDefs.h"

namespace decode_protocol {

constexpr uint32 kHelloMagic = 0x47506468;    // 'GPdh'
constexpr uint32 kRequestMagic = 0x47506471;  // 'GPdq'
constexpr uint32 kReplyMagic = 0x47506472;    // 'GPdr'
constexpr uint32 kVersion = 2;

// DecodeRequest::flags. A decode ahead of need (the picture after the one shown) keeps to one
// core, below the priority of the helper's other work.
constexpr uint32 kAheadOfNeed = 1;

// The descriptor the helper finds its end of the socket pair on.
constexpr int kHelperSocket = 3;

}  // namespace decode_protocol

// What the helper managed to lock down before it greeted (LockdownReport's bits).
struct HelperHello {
	uint32 magic = decode_protocol::kHelloMagic;
	uint32 version = decode_protocol::kVersion;
	uint32 locked = 0;  // lockdown::k* bits
	uint32 landlockAbi = 0;
};

struct DecodeRequest {
	uint32 magic = decode_protocol::kRequestMagic;
	uint32 serial = 0;
	uint32 flags = 0;       // decode_protocol::k* flags
	uint32 reserved = 0;
	// The most bytes the picture's pixels may take, 0 for no limit; a larger one is not
	// decoded (kTooLarge).
	uint64 pixelLimit = 0;
};

// How a decode ended, as the helper saw it.
enum class DecodeStatus : int32 {
	kDecoded = 0,     // a memfd of pixels comes with the reply
	kNotPicture = 1,  // no translator claims the file
	kBroken = 2,      // a translator claims it, but it is truncated, corrupt or hostile
	kCannotRead = 3,  // a translator claims it, but not a feature or size the kit reads
	kFileError = 4,   // the file could not be read or is too large to read
	// The viewer's own verdict, never sent: the helper died, hung or broke the protocol.
	kHelperFailed = 5,
	kTooLarge = 6,  // the picture would pass the request's pixelLimit
};

struct DecodeReply {
	uint32 magic = decode_protocol::kReplyMagic;
	uint32 serial = 0;
	int32 status = 0;  // a DecodeStatus
	int32 width = 0;   // the bitmap's size and colour space when decoded
	int32 height = 0;
	uint32 space = 0;
};

namespace decode_protocol {

// Each sends one record, with `fd` beside it unless fd < 0. B_OK, or B_ERROR when the peer has
// gone (never raises SIGPIPE).
status_t SendHello(int socket, const HelperHello& hello);
status_t SendRequest(int socket, const DecodeRequest& request, int fd);
status_t SendReply(int socket, const DecodeReply& reply, int fd);

// Each receives one record of exactly its size. *fd gets the descriptor that came with it
// (close-on-exec, owned by the caller) or -1. B_OK; B_ENTRY_NOT_FOUND when the peer closed
// its end; B_BAD_DATA for a record of another size or magic, more than one descriptor, or
// anything truncated (any descriptor that came with it is closed); B_ERROR on a socket error.
status_t ReceiveHello(int socket, HelperHello* hello);
status_t ReceiveRequest(int socket, DecodeRequest* request, int* fd);
status_t ReceiveReply(int socket, DecodeReply* reply, int* fd);

// True when a reply to `serial` is one a viewer may act on: its status known, and a decoded
// picture's size and colour space within the kit's limits with exactly one descriptor
// beside it, any other status with none.
bool ReplyIsSound(const DecodeReply& reply, uint32 serial, bool hasFd);

}  // namespace decode_protocol

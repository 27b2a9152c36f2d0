// Cuts a byte stream from a socket into frames, refusing anything malformed or oversized.
#pragma once

#include <vector>

#include "ipc/IpcDefs.h"

namespace ipc {

struct Frame {
	uint32 kind = 0;
	std::vector<uint8> payload;
};

// Fills `header` (kFrameHeaderSize bytes) for a payload of `length` bytes.
void EncodeFrameHeader(uint32 kind, uint32 length, uint8* header);

class FrameReader {
public:
	// Frames longer than `maxPayload` (at most kMaxFramePayload) are refused.
	explicit FrameReader(uint32 maxPayload = kMaxFramePayload);

	// Takes `size` more bytes. B_OK when they were well-formed so far; B_BAD_DATA for a wrong
	// magic or an unknown kind, B_MESSAGE_TOO_LARGE for a length above the reader's limit.
	// After an error the reader stays failed: the connection it reads is to be closed.
	// Memory grows with the bytes that arrive, never with the length a header announces.
	status_t Feed(const uint8* data, size_t size);
	// Moves the oldest complete frame to `frame`; false when none is complete.
	bool Next(Frame* frame);
	bool HasPartialFrame() const { return fHeaderFill > 0 || fHaveHeader; }
	// True while complete frames wait for Next().
	bool HasCompleteFrame() const { return fNextDone < fDone.size(); }
	status_t Status() const { return fStatus; }
	uint32 MaxPayload() const { return fMaxPayload; }
	// Bytes of memory the reader holds for frames not yet handed out.
	size_t HeldBytes() const;

private:
	status_t TakeHeader();

	uint32 fMaxPayload;
	uint8 fHeader[kFrameHeaderSize] = {};
	size_t fHeaderFill = 0;
	bool fHaveHeader = false;
	Frame fCurrent;
	uint32 fExpected = 0;
	std::vector<Frame> fDone;
	size_t fNextDone = 0;
	status_t fStatus = B_OK;
};

}  // namespace ipc

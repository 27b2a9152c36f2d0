/*
 * Cuts a byte stream into frames, wherever the pieces fed to it happen to break. Feed fills the
 * 12-byte header, has TakeHeader check it, then gathers the payload and queues the finished frame
 * for Next. A bad header leaves its error in fStatus, which later calls to Feed return without
 * reading further.
 */
#include "ipc/FrameReader.h"

#include <algorithm>
#include <cstring>

namespace ipc {

namespace {

// Lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01.
void PutWord(uint8* at, uint32 value)
{
	for (int i = 0; i < 4; i++)
		at[i] = uint8(value >> (8 * i));
}

uint32 GetWord(const uint8* at)
{
	return uint32(at[0]) | uint32(at[1]) << 8 | uint32(at[2]) << 16 | uint32(at[3]) << 24;
}

bool KnownKind(uint32 kind)
{
	return kind == kFrameMessage || kind == kFrameRequest || kind == kFrameReply;
}

// A payload's buffer starts at most this large and doubles as its bytes arrive, so that a
// header promising 16 MiB costs 16 MiB only once they have been sent.
constexpr size_t kFirstReserve = 64 * 1024;

}  // namespace

FrameReader::FrameReader(uint32 maxPayload)
	: fMaxPayload(maxPayload < kMaxFramePayload ? maxPayload : kMaxFramePayload)
{
}

size_t FrameReader::HeldBytes() const
{
	// Counts capacity, not size, since reserved memory is held too; frames already handed out by
	// Next are skipped.
	size_t held = fCurrent.payload.capacity();
	for (size_t i = fNextDone; i < fDone.size(); i++)
		held += fDone[i].payload.capacity();
	return held;
}

void EncodeFrameHeader(uint32 kind, uint32 length, uint8* header)
{
	PutWord(header, kFrameMagic);
	PutWord(header + 4, kind);
	PutWord(header + 8, length);
}

status_t FrameReader::TakeHeader()
{
	uint32 kind = GetWord(fHeader + 4);
	uint32 length = GetWord(fHeader + 8);
	if (GetWord(fHeader) != kFrameMagic || !KnownKind(kind))
		return B_BAD_DATA;
	// Checked before anything is reserved, so the length cannot ask for more than the limit.
	if (length > fMaxPayload)
		return B_MESSAGE_TOO_LARGE;
	fCurrent.kind = kind;
	fCurrent.payload.clear();
	fCurrent.payload.reserve(std::min<size_t>(length, kFirstReserve));
	fExpected = length;
	fHaveHeader = true;
	fHeaderFill = 0;
	return B_OK;
}

status_t FrameReader::Feed(const uint8* data, size_t size)
{
	while (fStatus == B_OK) {
		if (!fHaveHeader) {
			// Only a missing header byte ends the loop here; a frame of length 0 must still be
			// completed below with no input left.
			if (size == 0)
				break;
			size_t take = std::min(size, kFrameHeaderSize - fHeaderFill);
			memcpy(fHeader + fHeaderFill, data, take);
			fHeaderFill += take;
			data += take;
			size -= take;
			if (fHeaderFill == kFrameHeaderSize)
				fStatus = TakeHeader();
			continue;
		}
		size_t take = std::min(size, size_t(fExpected) - fCurrent.payload.size());
		std::vector<uint8>& payload = fCurrent.payload;
		// For 200000 bytes arriving in small pieces the capacity goes 65536, 131072, then 200000,
		// capped at the promised length.
		if (payload.size() + take > payload.capacity())
			payload.reserve(std::min<size_t>(fExpected, std::max(payload.size() + take, 2 * payload.capacity())));
		fCurrent.payload.insert(fCurrent.payload.end(), data, data + take);
		data += take;
		size -= take;
		if (fCurrent.payload.size() < fExpected)
			break;
		fDone.push_back(std::move(fCurrent));
		fCurrent = Frame();
		fHaveHeader = false;
	}
	return fStatus;
}

bool FrameReader::Next(Frame* frame)
{
	if (fNextDone >= fDone.size())
		return false;
	*frame = std::move(fDone[fNextDone++]);
	// Frames are taken by index, which avoids shifting the queue; it is emptied once the last one
	// has gone.
	if (fNextDone == fDone.size()) {
		fDone.clear();
		fNextDone = 0;
	}
	return true;
}

}  // namespace ipc

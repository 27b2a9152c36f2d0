// A picture in memory: rows of 32-bit pixels (GraphicsDefs.h has the layouts).
#pragma once

#include <atomic>
#include <cstddef>

#include "graphics/GraphicsDefs.h"
#include "graphics/Rect.h"

class BBitmap {
public:
	// bounds (0, 0, columns - 1, rows - 1). A bitmap whose memory cannot be had, or whose
	// bounds are not a drawable size, has InitCheck() != B_OK and Bits() == nullptr.
	BBitmap(BRect bounds, color_space space);
	// A bitmap over pixels it did not allocate (a mapped memfd that a decoder helper filled):
	// rows of width * 4 bytes in `bits`, which holds `length` bytes, at least all the rows.
	// It owns them from here on and hands them to release(bits, length) when it dies, also
	// when the bounds are refused (InitCheck() != B_OK). Bits may be nullptr only for that.
	typedef void (*ReleasePixels)(void* bits, size_t length);
	BBitmap(BRect bounds, color_space space, void* bits, size_t length, ReleasePixels release);
	virtual ~BBitmap();
	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;

	status_t InitCheck() const { return fBits ? B_OK : B_NO_MEMORY; }
	BRect Bounds() const { return fBounds; }
	color_space ColorSpace() const { return fSpace; }
	void* Bits() const { return fBits; }
	int32 BytesPerRow() const { return fBytesPerRow; }
	int32 BitsLength() const { return int32(fLength); }
	size_t Length() const { return fLength; }
	int32 Width() const { return fWidth; }    // pixel columns
	int32 Height() const { return fHeight; }  // pixel rows
	// Tells this bitmap from every other the process made, also one made later at the same
	// address: for caches of what was drawn from it.
	uint64 Serial() const { return fSerial; }

	// Drawing code may hang derived data (scaling levels) on a bitmap; it is freed with it
	// and must be dropped by whoever changes the pixels afterwards.
	struct Attachment {
		virtual ~Attachment() = default;
	};
	Attachment* GetAttachment() const { return fAttachment; }
	void SetAttachment(Attachment* attachment);

	// Pixel memory of large bitmaps is kept for the next one of a like size: a freed picture's
	// buffer serves the one decoded after it. This gives the kept buffer back to the system,
	// for when no such bitmap is coming. Any thread.
	static void ReleaseSpareMemory();

	// Work done ahead of need caps the pixels of the bitmaps its thread makes. While a ceiling
	// is set on a thread, a bitmap made there whose pixels would take more than `bytes` fails
	// as one whose memory cannot be had (InitCheck() != B_OK), and `refused` is set, so that
	// the caller tells "did not fit" from "not a picture". Another thread may lower `bytes` at
	// any time (to 0: refuse everything from now on). The ceiling must outlive its setting.
	struct Ceiling {
		std::atomic<size_t> bytes{0};
		std::atomic<bool> refused{false};
	};
	// nullptr takes the calling thread's ceiling away.
	static void SetThreadCeiling(Ceiling* ceiling);
	// The calling thread's ceiling, or nullptr; for code that makes bitmaps elsewhere (a
	// decoder helper) to keep to it.
	static Ceiling* ThreadCeiling();

	// Largest picture the kit will allocate: 2^28 pixels (1 GiB of 32-bit pixels).
	static constexpr int64 kMaxPixels = int64(1) << 28;
	// Largest side the kit accepts, as for window sizes.
	static constexpr int32 kMaxSide = 1 << 20;

private:
	BRect fBounds;
	color_space fSpace;
	int32 fWidth = 0, fHeight = 0;
	int32 fBytesPerRow = 0;
	size_t fLength = 0;
	size_t fCapacity = 0;  // what was allocated, which a recycled buffer may exceed
	void* fBits = nullptr;
	ReleasePixels fRelease = nullptr;  // set for pixels the bitmap did not allocate
	Attachment* fAttachment = nullptr;
	uint64 fSerial;
};

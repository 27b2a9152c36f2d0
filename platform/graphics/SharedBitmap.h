// Bitmaps whose pixels live in a memfd, so that two processes see the same pages: a decoder
// helper writes a picture into one, seals it and hands the descriptor over, and the viewer maps
// those pages as its bitmap. No pixel is copied between the processes.
#pragma once

#include "graphics/GraphicsDefs.h"

#include "graphics/Forward.h"

namespace shared_bitmap {

// The bytes a width x height bitmap of 32-bit pixels needs; 0 when the size is not one the kit
// draws (graphics/Bitmap.h has the limits).
size_t PixelBytes(int32 width, int32 height);

// For the writer: a bitmap whose pixels are a fresh memfd mapped shared and writable. The
// caller owns both the bitmap and *memfd. Deleting the bitmap lets go of the writable mapping on
// a thread of its own (as Map's bitmaps do), so a writer deletes it as soon as it has sealed and
// sent the memfd. nullptr, with *memfd = -1, when memory is short.
// With `fill` false the pages are left to a PageFiller (or to the writer's faults).
BBitmap* Create(int32 width, int32 height, color_space space, int* memfd, bool fill = true);

// For the writer: fills the pages of a bitmap Create made unfilled, on threads of its own while
// the caller goes on to write it, so that a decoder writing the picture takes no fault where
// the filler came first (a fault costs the decoder several times what a fill costs the
// filler's thread, where shared memory gets no huge pages). The picture is filled in `regions`
// equal parts at once, each from its top, as a decoder writing that many bands at once writes
// it. Filling never changes a byte: the writer may write anywhere meanwhile. Finish (or the
// destructor) must come before the bitmap is deleted.
class PageFiller {
public:
	PageFiller() = default;
	~PageFiller() { Finish(); }
	PageFiller(const PageFiller&) = delete;
	PageFiller& operator=(const PageFiller&) = delete;

	// Starts filling the pixels of `bitmap` on up to `threads` threads, after a Finish of
	// whatever was filled before. Threads that cannot be had leave their part to the writer.
	void Start(BBitmap* bitmap, int32 threads, int32 regions);
	// Stops the threads where they are and waits for them.
	void Finish();
	// For tests: waits until every page is filled, then as Finish.
	void AwaitFilled();

private:
	struct Job;
	Job* fJob = nullptr;
	void End(bool stop);
};

// Seals memfd against shrinking, growing, further sealing and every write to come: from then on
// nobody can map it writable or write it, and only the writer's own mapping, made before, still
// writes until the writer deletes its bitmap. Whoever receives it can trust its size for good,
// and that its pixels change no more once the writer has let go.
status_t Seal(int memfd);

// For the reader: the pixels of a sealed memfd (sealed against shrinking, growing, further
// sealing and writing, now or to come; a size that holds every row) as a bitmap, mapped
// read-only: a decoded picture is drawn from, never written again (a write faults).
// B_BAD_DATA for a memfd that is not sealed so or too small; B_NO_MEMORY when it cannot be
// mapped. The memfd stays the caller's; the mapping lives with the bitmap, and is let go on a
// thread of its own soon after the bitmap is deleted.
status_t Map(int memfd, int32 width, int32 height, color_space space, BBitmap** bitmap);

// Waits until the mappings of every mapped bitmap deleted so far are gone, so that a caller
// about to make a large picture knows the memory of those before it is free.
void AwaitReleases();

}  // namespace shared_bitmap

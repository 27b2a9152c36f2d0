#include "graphics/Bitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "support/LargeBuffer.h"

namespace {

// Large pixel buffers are recycled: a fresh 96 MB buffer costs tens of milliseconds in page
// faults alone, and a viewer frees one picture just before (or just after) it reads the next.
// One buffer is kept, and only while it is likely to be used again: a kept buffer that does
// not suit the next large picture goes back to the system before that picture's buffer is
// made, so that it never sits idle beside the two pictures a viewer holds (the one shown and
// the one decoded ahead), and none larger than kRecycleMaximum (a 32-megapixel picture) is kept
// at all, so that one huge picture does not stay resident after it has gone. Anything below
// kRecycleMinimum goes straight back to malloc.
constexpr size_t kRecycleMinimum = size_t(4) << 20;
constexpr size_t kRecycleMaximum = size_t(128) << 20;

struct Recycler {
	std::mutex lock;
	void* buffer = nullptr;
	size_t capacity = 0;
};

Recycler& recycler()
{
	static Recycler* r = new Recycler;  // never destroyed: bitmaps may outlive static teardown
	return *r;
}

size_t round_to_pages(size_t n)
{
	const size_t page = 4096;
	return (n + page - 1) / page * page;
}

void* allocate_pixels(size_t length, size_t* capacityOut)
{
	if (length < kRecycleMinimum) {
		*capacityOut = length;
		return aligned_alloc(64, (length + 63) / 64 * 64);
	}
	size_t want = round_to_pages(length);
	void* drop = nullptr;
	size_t dropCapacity = 0;
	{
		Recycler& r = recycler();
		std::lock_guard<std::mutex> hold(r.lock);
		void* kept = r.buffer;
		size_t keptCapacity = r.capacity;
		r.buffer = nullptr;
		r.capacity = 0;
		// Reuse a kept buffer that is large enough and not wastefully larger.
		if (kept && keptCapacity >= want && keptCapacity / 2 <= want) {
			*capacityOut = keptCapacity;
			return kept;
		}
		drop = kept;
		dropCapacity = keptCapacity;
	}
	if (drop)
		large_buffer::Release(drop, dropCapacity);
	// The size comes from a picture's header: pages are filled as the decoder writes them.
	return large_buffer::Allocate(want, capacityOut, large_buffer::Fill::kOnFirstWrite);
}

void release_pixels(void* buffer, size_t capacity)
{
	if (buffer == nullptr)
		return;
	if (capacity < kRecycleMinimum) {
		free(buffer);
		return;
	}
	if (capacity > kRecycleMaximum) {
		large_buffer::Release(buffer, capacity);
		return;
	}
	void* drop = nullptr;
	size_t dropCapacity = 0;
	{
		Recycler& r = recycler();
		std::lock_guard<std::mutex> hold(r.lock);
		drop = r.buffer;
		dropCapacity = r.capacity;
		r.buffer = buffer;
		r.capacity = capacity;
	}
	if (drop)
		large_buffer::Release(drop, dropCapacity);
}

thread_local BBitmap::Ceiling* tCeiling = nullptr;

// False, with the refusal noted, when this thread's ceiling forbids `length` bytes.
bool within_ceiling(size_t length)
{
	BBitmap::Ceiling* ceiling = tCeiling;
	if (ceiling == nullptr || length <= ceiling->bytes.load(std::memory_order_relaxed))
		return true;
	ceiling->refused.store(true, std::memory_order_relaxed);
	return false;
}

std::atomic<uint64> gNextSerial{1};

}  // namespace

void BBitmap::ReleaseSpareMemory()
{
	Recycler& r = recycler();
	void* drop = nullptr;
	size_t dropCapacity = 0;
	{
		std::lock_guard<std::mutex> hold(r.lock);
		drop = r.buffer;
		dropCapacity = r.capacity;
		r.buffer = nullptr;
		r.capacity = 0;
	}
	if (drop)
		large_buffer::Release(drop, dropCapacity);
}

void BBitmap::SetThreadCeiling(Ceiling* ceiling)
{
	tCeiling = ceiling;
}

BBitmap::Ceiling* BBitmap::ThreadCeiling()
{
	return tCeiling;
}

BBitmap::BBitmap(BRect bounds, color_space space)
	:
	fSpace(space),
	fSerial(gNextSerial.fetch_add(1, std::memory_order_relaxed))
{
	double w = std::floor(double(bounds.right) - double(bounds.left) + 1.0 + 1e-6);
	double h = std::floor(double(bounds.bottom) - double(bounds.top) + 1.0 + 1e-6);
	if (!(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= double(kMaxPixels))
		|| (space != B_RGB32 && space != B_RGBA32)) {
		fBounds = BRect(0, 0, -1, -1);
		return;
	}
	fWidth = int32(w);
	fHeight = int32(h);
	fBounds = BRect(0, 0, float(fWidth - 1), float(fHeight - 1));
	fBytesPerRow = fWidth * 4;
	fLength = size_t(fBytesPerRow) * size_t(fHeight);
	fBits = within_ceiling(fLength) ? allocate_pixels(fLength, &fCapacity) : nullptr;
	if (fBits == nullptr) {
		fWidth = fHeight = fBytesPerRow = 0;
		fLength = 0;
		fBounds = BRect(0, 0, -1, -1);
	}
}

BBitmap::BBitmap(BRect bounds, color_space space, void* bits, size_t length, ReleasePixels release)
	:
	BBitmap(BRect(0, 0, -1, -1), space)
{
	fRelease = release;
	fBits = bits;
	fCapacity = length;
	double w = std::floor(double(bounds.right) - double(bounds.left) + 1.0 + 1e-6);
	double h = std::floor(double(bounds.bottom) - double(bounds.top) + 1.0 + 1e-6);
	bool fits = w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide && w * h <= double(kMaxPixels)
		&& (space == B_RGB32 || space == B_RGBA32) && bits != nullptr
		&& release != nullptr && size_t(w) * size_t(h) * 4 <= length;
	if (!fits) {
		// Still owned, so still released; the bitmap itself reads as empty.
		fBits = nullptr;
		fRelease = nullptr;
		if (bits != nullptr && release != nullptr)
			release(bits, length);
		return;
	}
	fWidth = int32(w);
	fHeight = int32(h);
	fBounds = BRect(0, 0, float(fWidth - 1), float(fHeight - 1));
	fBytesPerRow = fWidth * 4;
	fLength = size_t(fBytesPerRow) * size_t(fHeight);
}

BBitmap::~BBitmap()
{
	delete fAttachment;
	if (fRelease != nullptr)
		fRelease(fBits, fCapacity);
	else
		release_pixels(fBits, fCapacity);
}

void BBitmap::SetAttachment(Attachment* attachment)
{
	if (attachment == fAttachment)
		return;
	delete fAttachment;
	fAttachment = attachment;
}

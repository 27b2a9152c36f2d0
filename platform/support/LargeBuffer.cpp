#include "support/LargeBuffer.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "support/BandPool.h"

namespace large_buffer {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallAlignment = 64;

size_t RoundUp(size_t n, size_t unit)
{
	return (n + unit - 1) / unit * unit;
}

// Fresh pages are filled with zeros by the kernel when first touched, one at a time for the
// thread that touches them; a few threads touching a large buffer's parts at once fill it
// several times faster (96 MiB: about 5 ms on four threads against 10 to 90 on one).
constexpr int32 kHugePagesPerBand = 4;
constexpr size_t kPage = 4096;

// A virtual machine whose host takes back the memory its guest leaves free (free page
// reporting) backs a huge page that lay free for a few seconds anew when it is next faulted:
// about 4 ms for 2 MiB, against 0.1 ms for one freed moments ago and 0.5 ms for the same bytes
// in small pages, which come from memory in use. Such pages are met at a program's start (a
// launch's window surface: 0.3 ms or 25 ms, by chance). A huge page that took longer than this
// to fault says that the rest of its band lies in such memory: the band goes on in small pages.
constexpr double kSlowHugePageMs = 1.0;

double NowMs()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void Touch(uint8_t* from, uint8_t* to)
{
	for (uint8_t* at = from; at < to; at += kPage)
		*reinterpret_cast<volatile uint8_t*>(at) = 0;
}

void Prefault(uint8_t* buffer, size_t length)
{
	band_pool::Run(int32(length / kHugePage), kHugePagesPerBand, [&](int32 begin, int32 end) {
		uint8_t* bandEnd = buffer + size_t(end) * kHugePage;
		for (uint8_t* page = buffer + size_t(begin) * kHugePage; page < bandEnd; page += kHugePage) {
			double start = NowMs();
			Touch(page, page + kHugePage);
			if (NowMs() - start > kSlowHugePageMs && page + kHugePage < bandEnd) {
				madvise(page + kHugePage, size_t(bandEnd - page) - kHugePage, MADV_NOHUGEPAGE);
				Touch(page + kHugePage, bandEnd);
				return;
			}
		}
	});
}

// Small pages in bands of a huge page's size, one band per thread.
void PrefaultSmall(uint8_t* buffer, size_t length)
{
	band_pool::Run(int32(length / kHugePage), 1, [&](int32 begin, int32 end) {
		Touch(buffer + size_t(begin) * kHugePage, buffer + size_t(end) * kHugePage);
	});
}

}  // namespace

void* Allocate(size_t length, size_t* capacity, Fill fill, Pages pages)
{
	if (length < kMinimum) {
		size_t asked = length == 0 ? 1 : length;
		void* buffer = aligned_alloc(kSmallAlignment, RoundUp(asked, kSmallAlignment));
		if (buffer != nullptr)
			*capacity = asked;  // below kMinimum, which tells Release where it came from
		return buffer;
	}
	if (length > SIZE_MAX - 2 * kHugePage)
		return nullptr;
	size_t want = RoundUp(length, kHugePage);
	// Mapped with a huge page's worth to spare, then cut to a 2 MiB boundary on both ends.
	size_t mapped = want + kHugePage;
	void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (raw == MAP_FAILED)
		return nullptr;
	uintptr_t start = reinterpret_cast<uintptr_t>(raw);
	uintptr_t aligned = RoundUp(start, kHugePage);
	if (aligned > start)
		munmap(raw, aligned - start);
	size_t tail = start + mapped - (aligned + want);
	if (tail > 0)
		munmap(reinterpret_cast<void*>(aligned + want), tail);
	void* buffer = reinterpret_cast<void*>(aligned);
	// Only advice: where huge pages are off, the buffer simply fills in small pages.
	madvise(buffer, want, pages == Pages::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
	if (fill == Fill::kNow && pages == Pages::kHuge)
		Prefault(static_cast<uint8_t*>(buffer), want);
	else if (fill == Fill::kNow)
		PrefaultSmall(static_cast<uint8_t*>(buffer), want);
	*capacity = want;
	return buffer;
}

void KeepLargeAllocationsOutOfTheHeap()
{
	// A fixed threshold also switches off glibc's raising of it.
	mallopt(M_MMAP_THRESHOLD, int(kHeapMappingThreshold));
}

void Release(void* buffer, size_t capacity)
{
	if (buffer == nullptr)
		return;
	if (capacity < kMinimum)
		free(buffer);
	else
		munmap(buffer, capacity);
}

}  // namespace large_buffer

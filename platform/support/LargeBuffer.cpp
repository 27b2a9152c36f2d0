#include "support/LargeBuffer.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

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

void Prefault(uint8_t* buffer, size_t length)
{
	band_pool::Run(int32(length / kHugePage), kHugePagesPerBand, [&](int32 begin, int32 end) {
		for (size_t at = size_t(begin) * kHugePage; at < size_t(end) * kHugePage; at += kPage)
			reinterpret_cast<volatile uint8_t*>(buffer)[at] = 0;
	});
}

}  // namespace

void* Allocate(size_t length, size_t* capacity, Fill fill)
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
	madvise(buffer, want, MADV_HUGEPAGE);
	if (fill == Fill::kNow)
		Prefault(static_cast<uint8_t*>(buffer), want);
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

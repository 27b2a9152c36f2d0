#include "LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace large_buffer {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallAlignment = 64;

size_t RoundUp(size_t n, size_t unit)
{
	return (n + unit - 1) / unit * unit;
}

}  // namespace

void* Allocate(size_t length, size_t* capacity)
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
	*capacity = want;
	return buffer;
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

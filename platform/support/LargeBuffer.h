// Memory for pictures, files and window surfaces: tens or hundreds of megabytes that are
// written once from start to end. Asked for in 4 KiB pages, a 24-megapixel picture costs
// some 24,000 page faults (about 100 ms here) before a pixel is decoded; these buffers are
// mapped on 2 MiB boundaries and marked for huge pages, so that the kernel fills them
// 2 MiB at a time. Smaller requests come from the heap.
#pragma once

#include <cstddef>

namespace large_buffer {

// Below this the heap serves: a huge page would be mostly waste.
constexpr size_t kMinimum = size_t(2) << 20;

// When a fresh buffer's pages are filled (the kernel zeroes each page on its first touch).
enum class Fill {
	// Now, on a few threads at once: for buffers that are about to be written whole (a file's
	// bytes, a window surface), several times faster than page by page on one thread.
	kNow,
	// As they are first written: for buffers whose size was announced by outside bytes (a
	// picture's header) before anything shows that they will be filled. A file that promises
	// a gigabyte of pixels and holds a few bytes then costs a few pages, not the gigabyte.
	kOnFirstWrite,
};

// Which pages back a buffer of kMinimum bytes or more.
enum class Pages {
	kHuge,
	// Small pages, filled now on a few threads (with Fill::kNow): a steady cost of about 2.5 ms
	// for a full-HD window surface here. Huge pages cost 0.3 ms when recently freed memory
	// serves them, but 6 to 10 ms where the kernel must give memory that lay free for a while
	// (a virtual machine's, see LargeBuffer.cpp), as at a program's start.
	kSmall,
};

// A buffer of at least `length` bytes, aligned to 64 bytes; *capacity gets what
// Release needs back. NULL when memory is short.
void* Allocate(size_t length, size_t* capacity, Fill fill = Fill::kNow, Pages pages = Pages::kHuge);
void Release(void* buffer, size_t capacity);

// Has the heap hand every allocation from kHeapMappingThreshold up to mappings of their own,
// returned to the system when freed. Left to itself, glibc raises that threshold to the size of
// each large block freed (up to 32 MiB), after which decoders' and drawing's large scratch
// blocks come from the heap, where they fragment it across threads: a viewer's resident
// memory then climbed by a quarter over a long run. Call once, early (the application does
// when it starts).
constexpr size_t kHeapMappingThreshold = size_t(1) << 20;
void KeepLargeAllocationsOutOfTheHeap();

// Owns what Allocate gave, for std::unique_ptr.
struct Deleter {
	size_t capacity = 0;
	void operator()(void* buffer) const { Release(buffer, capacity); }
};

}  // namespace large_buffer

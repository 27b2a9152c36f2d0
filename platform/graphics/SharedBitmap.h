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

// PixelBytes rounded up to whole pages: the length of the memfd that holds such a picture.
size_t PageBytes(int32 width, int32 height);

// A fresh memfd and its shared, writable mapping, made before anyone knows which picture goes
// into it.
struct Pages {
	int memfd = -1;
	void* bits = nullptr;
	size_t length = 0;
};

// Makes `length` bytes (whole pages, at most the largest picture's) of fresh memfd with every
// page resident and mapped writable, so that a decoder writing them takes no fault. The work is
// shared by up to `threads` threads, the caller's and ones it starts for this (never the band
// pool's, which a decode may hold meanwhile). False, with nothing made, when memory is short.
bool MakePages(size_t length, int32 threads, Pages* pages);

// Lets go of pages nobody took: their mapping and their memfd.
void DropPages(Pages* pages);

// The bitmap over pages made for a picture of this size (pages.length must be PageBytes of
// it): the bitmap owns the mapping from here on, the caller the memfd, as with Create. nullptr
// for pages of another length.
BBitmap* Adopt(const Pages& pages, int32 width, int32 height, color_space space);

// For the writer: a bitmap whose pixels are a fresh memfd mapped shared and writable. The
// caller owns both the bitmap and *memfd; the bitmap must be deleted (its writable mapping
// gone) before Seal can succeed. nullptr, with *memfd = -1, when memory is short.
BBitmap* Create(int32 width, int32 height, color_space space, int* memfd);

// Seals memfd against writing, shrinking, growing and further sealing, so that whoever
// receives it can trust that the pixels stay what they were when they were checked.
status_t Seal(int memfd);

// For the reader: the pixels of a sealed memfd (Seal's four seals, a size that holds every
// row) as a bitmap, mapped read-only: a decoded picture is drawn from, never written again
// (a write faults). B_BAD_DATA for a memfd that is not sealed so or too small; B_NO_MEMORY when it
// cannot be mapped. The memfd stays the caller's; the mapping lives with the bitmap, and is let
// go on a thread of its own soon after the bitmap is deleted.
status_t Map(int memfd, int32 width, int32 height, color_space space, BBitmap** bitmap);

// Waits until the mappings of every mapped bitmap deleted so far are gone, so that a caller
// about to make a large picture knows the memory of those before it is free.
void AwaitReleases();

}  // namespace shared_bitmap

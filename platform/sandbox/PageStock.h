// Memfds of pixels made ready ahead of need, in a decoder helper. Fresh shared memory costs the
// kernel about a microsecond a page to fill and map where shared memory gets no huge pages
// (4 KiB pages: tens of milliseconds for a large picture), and a sealed memfd can never be
// written again, so every picture needs fresh pages. The pictures of a folder mostly share a
// size: the memfd of each is taken from here with its pages resident, and a thread of the
// stock's own makes the next one meanwhile, on other cores, while the picture decodes.
//
// At most one memfd is held ready, of the length last asked for, and only while pictures come:
// one of another length is let go of (on the stock's thread) as soon as a picture of a new
// length is asked for, and one not taken within the holding time is let go of too, so that a
// helper whose viewer rests holds no more than its decoders.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "graphics/SharedBitmap.h"

class PageStock {
public:
	// A viewer stepping through pictures asks for the next within a second.
	static constexpr int32 kHoldMs = 1000;

	// `threads`: how many threads fill each memfd (the stock's own included); `holdMs`: how
	// long a ready memfd is kept for a picture to come.
	explicit PageStock(int32 threads, int32 holdMs = kHoldMs);
	// Lets go of what it holds, after the memfd under way (if any) is made.
	~PageStock();
	PageStock(const PageStock&) = delete;
	PageStock& operator=(const PageStock&) = delete;

	// Ready pages of exactly `length` bytes, now: true and *pages are the caller's, or false and
	// the caller makes its own. With `another`, the stock makes ready one of `length` next (for a
	// picture someone waits for, whose next is likely to come soon); without, it makes nothing
	// (for a picture decoded ahead of need, whose pages nobody waits for).
	bool Take(size_t length, bool another, shared_bitmap::Pages* pages);

	// For tests: waits until the stock has nothing left to do; then the length it holds ready,
	// 0 for none.
	size_t AwaitReady();

private:
	void Run();

	const int32 fThreads;
	const std::chrono::milliseconds fHold;
	std::mutex fLock;
	std::condition_variable fWake;
	std::condition_variable fIdle;
	shared_bitmap::Pages fReady;  // guarded by fLock
	std::chrono::steady_clock::time_point fReadySince;  // guarded by fLock
	shared_bitmap::Pages fDrop;   // of a length no longer asked for; guarded by fLock
	size_t fWanted = 0;           // guarded by fLock
	bool fBusy = false;           // guarded by fLock
	bool fFailed = false;         // the last making failed: none until asked again; fLock
	bool fStopping = false;       // guarded by fLock
	std::thread fThread;          // started on the first Take
};

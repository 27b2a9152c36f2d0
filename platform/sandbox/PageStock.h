// Memfds of pixels made ready ahead of need, in a decoder helper. Fresh shared memory costs the
// kernel about a microsecond a page to fill and map where shared memory gets no huge pages
// (4 KiB pages: tens of milliseconds for a large picture), and a sealed memfd can never be
// written again, so every picture needs fresh pages. The pictures of a folder mostly share a
// size: the memfd of each is taken from here with its pages resident, and a thread of the
// stock's own makes the next one meanwhile, on other cores, while the picture decodes.
//
// At most one memfd is held ready, of the length last asked for; one of another length is let
// go of (on the stock's thread) as soon as a picture of a new length is asked for.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "graphics/SharedBitmap.h"

class PageStock {
public:
	// `threads`: how many threads fill each memfd (the stock's own included).
	explicit PageStock(int32 threads);
	// Lets go of what it holds, after the memfd under way (if any) is made.
	~PageStock();
	PageStock(const PageStock&) = delete;
	PageStock& operator=(const PageStock&) = delete;

	// Ready pages of exactly `length` bytes, now: true and *pages are the caller's, or false and
	// the caller makes its own. Either way the stock makes ready one of `length` next.
	bool Take(size_t length, shared_bitmap::Pages* pages);

	// For tests: waits until the stock has nothing left to do; then the length it holds ready,
	// 0 for none.
	size_t AwaitReady();

private:
	void Run();

	const int32 fThreads;
	std::mutex fLock;
	std::condition_variable fWake;
	std::condition_variable fIdle;
	shared_bitmap::Pages fReady;  // guarded by fLock
	shared_bitmap::Pages fDrop;   // of a length no longer asked for; guarded by fLock
	size_t fWanted = 0;           // guarded by fLock
	bool fBusy = false;           // guarded by fLock
	bool fFailed = false;         // the last making failed: none until asked again; fLock
	bool fStopping = false;       // guarded by fLock
	std::thread fThread;          // started on the first Take
};

// Splits work on rows (of pixels, of pages) into bands run on several threads at once: a small set of worker
// threads made on first use and kept, with the calling thread taking bands too. Bands must not
// touch each other's output; each call returns when every band is done.
#pragma once

#include <atomic>
#include <functional>

#include "support/SupportDefs.h"

namespace band_pool {

// Runs work(begin, end) over [0, count) in bands of at least `minimum` rows (fewer bands for
// small work: starting a band costs a few microseconds). Concurrent callers are served one
// after the other; a band that calls Run does that work itself.
void Run(int32 count, int32 minimum, const std::function<void(int32 begin, int32 end)>& work);

// How many threads (the caller's included) a call from this thread may use: 1 while the
// thread is quiet.
int32 Threads();

// Work done ahead of need (a picture decoded before it is asked for) must neither hold the
// pool while work someone waits for queues behind it nor take more than one core: while
// *quiet is true, Run and Threads on this thread act as for a single thread. The flag is read
// at every call, so that work someone comes to wait for can use the pool from its next call
// on. nullptr makes the thread an ordinary one; the flag must outlive its setting. (One
// exception: a decoder whose decode on one core would take about a second, HEIF, gives a quiet
// thread's decode a few threads of the codec's own, at the thread's lowered priority; see
// HeifTranslator.cpp.)
void SetThreadQuiet(const std::atomic<bool>* quiet);
// Whether this thread is quiet now.
bool ThreadIsQuiet();

// A loaded module links a copy of this code of its own, with a pool and per-thread quiet flags
// that no thread of the program ever sets. Given the program's entry points (Own() of the
// program's copy, handed over when the module is loaded), the module's copy passes every call
// on to them: one pool for the process, and the calling thread's quiet flag seen in the module.
struct EntryPoints {
	void (*run)(int32 count, int32 minimum, const std::function<void(int32, int32)>& work);
	int32 (*threads)();
	void (*setThreadQuiet)(const std::atomic<bool>* quiet);
	bool (*threadIsQuiet)();
};
// This copy's own entry points.
const EntryPoints& Own();
// From now on this copy calls `to` (which must outlive it); nullptr makes it its own again.
// Set before any other call of this copy, and not changed while one runs.
void PassOnTo(const EntryPoints* to);

}  // namespace band_pool

// Splits work on rows (of pixels, of pages) into bands run on several threads at once: a small set of worker
// threads made on first use and kept, with the calling thread taking bands too. Bands must not
// touch each other's output; each call returns when every band is done.
#pragma once

#include <functional>

#include "support/SupportDefs.h"

namespace band_pool {

// Runs work(begin, end) over [0, count) in bands of at least `minimum` rows (fewer bands for
// small work: starting a band costs a few microseconds). Concurrent callers are served one
// after the other; a band that calls Run does that work itself.
void Run(int32 count, int32 minimum, const std::function<void(int32 begin, int32 end)>& work);

// How many threads (the caller's included) a call may use.
int32 Threads();

}  // namespace band_pool

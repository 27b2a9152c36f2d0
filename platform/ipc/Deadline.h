// Time-outs turned into deadlines on the monotonic clock, and back into poll() waits.
#pragma once

#include "support/SupportDefs.h"

namespace ipc {

// Microseconds on the monotonic clock.
bigtime_t MonotonicNow();

// Now + timeout, saturating: B_INFINITE_TIMEOUT (or any sum past it) never expires.
bigtime_t DeadlineAfter(bigtime_t timeout);

// Milliseconds poll() is to wait until `deadline`, rounded up; -1 for a deadline that never
// comes, 0 once it has passed.
int PollWaitUntil(bigtime_t deadline);

}  // namespace ipc

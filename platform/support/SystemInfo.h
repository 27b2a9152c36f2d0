// The machine as the program finds it, and the priority of the thread that asks.
#pragma once

#include "support/SupportDefs.h"

namespace system_info {

// Bytes of physical memory; 0 when it cannot be told.
uint64 PhysicalMemory();

// Puts the calling thread below the program's other threads (by `steps` of the scheduler's
// niceness), for work done ahead of need. The priority is never raised again: an unprivileged
// process may not. B_OK, or the error when the system refused.
status_t LowerThreadPriority(int32 steps);

}  // namespace system_info

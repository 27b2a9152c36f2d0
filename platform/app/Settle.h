// Waiting for the loopers to have nothing left to do, for tests: no fixed sleeps.
#pragma once

#include "support/SupportDefs.h"

// Waits until every running looper has an empty queue and no handler running, at one moment.
// Loopers that were never run (a window not yet shown) are not waited for. Returns false when
// `timeout` (microseconds) passes first. Must not be called from a looper's own thread while it
// dispatches (it would wait for itself).
bool settle_loopers(bigtime_t timeout);

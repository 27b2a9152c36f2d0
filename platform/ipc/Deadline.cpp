/*
 * Converts relative time-outs to absolute deadlines and back, so a wait resumed several times
 * keeps its original end.
 */
#include "ipc/Deadline.h"

#include <climits>
#include <ctime>

namespace ipc {

bigtime_t MonotonicNow()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bigtime_t DeadlineAfter(bigtime_t timeout)
{
	if (timeout < 0)
		timeout = 0;
	bigtime_t now = MonotonicNow();
	// Compared by subtraction, because now + timeout could overflow.
	if (timeout >= B_INFINITE_TIMEOUT - now)
		return B_INFINITE_TIMEOUT;
	return now + timeout;
}

int PollWaitUntil(bigtime_t deadline)
{
	if (deadline == B_INFINITE_TIMEOUT)
		return -1;
	bigtime_t left = deadline - MonotonicNow();
	if (left <= 0)
		return 0;
	// 1 microsecond left gives 1000 / 1000 = 1 ms; rounding down would make poll() spin.
	bigtime_t ms = (left + 999) / 1000;
	return ms > INT_MAX ? INT_MAX : int(ms);
}

}  // namespace ipc

#include "support/SystemInfo.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace system_info {

uint64 PhysicalMemory()
{
	long pages = sysconf(_SC_PHYS_PAGES);
	long pageSize = sysconf(_SC_PAGESIZE);
	if (pages <= 0 || pageSize <= 0)
		return 0;
	return uint64(pages) * uint64(pageSize);
}

status_t LowerThreadPriority(int32 steps)
{
	// On Linux the niceness belongs to each thread; who 0 is the calling one.
	id_t self = 0;
	errno = 0;
	int now = getpriority(PRIO_PROCESS, self);
	if (now == -1 && errno != 0)
		return B_ERROR;
	return setpriority(PRIO_PROCESS, self, now + steps) == 0 ? B_OK : B_ERROR;
}

}  // namespace system_info

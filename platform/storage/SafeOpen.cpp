/*
 * Opens files in steps that each narrow what the path can be: a look by name, an open that cannot
 * stall, then a check of the descriptor itself. Failures go through two helpers that close the
 * descriptor and hand back a status in its place.
 */
#include "storage/SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int fail_with_errno(int fd)
{
	// Read before close(), which may overwrite errno.
	status_t status = status_from_errno(errno);
	if (fd >= 0)
		close(fd);
	// Zero would read as a valid descriptor, so an errno of 0 becomes B_ERROR.
	return status == B_OK ? B_ERROR : status;
}

int fail(int fd, status_t status)
{
	if (fd >= 0)
		close(fd);
	return status;
}

int clear_nonblocking(int fd)
{
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
		return fail_with_errno(fd);
	return fd;
}

}  // namespace

int open_regular_file_nonblocking(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	// A first look by name keeps FIFOs and devices from being opened at all; the look at the
	// descriptor catches a file swapped in between.
	struct stat st;
	if (stat(path, &st) != 0)
		return fail_with_errno(-1);
	if (!S_ISREG(st.st_mode))
		return B_BAD_TYPE;
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return fail_with_errno(-1);
	if (fstat(fd, &st) != 0)
		return fail_with_errno(fd);
	if (!S_ISREG(st.st_mode))
		return fail(fd, B_BAD_TYPE);
	return clear_nonblocking(fd);
}

int open_owned_regular_file_nofollow(const char* path, int flags, mode_t mode)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	struct stat st;
	// A failed lstat is not an error yet: the file may be about to be created, and open reports
	// anything else.
	if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode))
		return B_BAD_TYPE;
	bool truncate = (flags & O_TRUNC) != 0;
	// O_TRUNC is held back because open would empty the file before its type and owner are known.
	int openFlags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
	int fd = open(path, openFlags, mode);
	if (fd < 0)
		return errno == ELOOP ? B_BAD_TYPE : fail_with_errno(-1);
	if (fstat(fd, &st) != 0)
		return fail_with_errno(fd);
	if (!S_ISREG(st.st_mode))
		return fail(fd, B_BAD_TYPE);
	if (st.st_uid != geteuid())
		return fail(fd, B_NOT_ALLOWED);
	if (truncate && ftruncate(fd, 0) != 0)
		return fail_with_errno(fd);
	return clear_nonblocking(fd);
}

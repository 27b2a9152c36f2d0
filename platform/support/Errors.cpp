/*
 * Maps errno values to the kit's status codes with one switch. Several values can share a status,
 * so the mapping cannot be reversed.
 */
#include "support/SupportDefs.h"

#include <cerrno>

status_t status_from_errno(int error)
{
	switch (error) {
		// An errno of 0 gives B_OK, so callers reporting a failure must handle that case
		// themselves.
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EIO: return B_IO_ERROR;
		case EACCES: case EPERM: return B_PERMISSION_DENIED;
		case EINVAL: return B_BAD_VALUE;
		case ETIMEDOUT: return B_TIMED_OUT;
		case EINTR: return B_INTERRUPTED;
		case EAGAIN: return B_WOULD_BLOCK;
		case EBUSY: return B_BUSY;
		case EEXIST: return B_FILE_EXISTS;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
		case EISDIR: return B_IS_A_DIRECTORY;
		case ELOOP: return B_LINK_LIMIT;
		case EPIPE: return B_BUSTED_PIPE;
		case EMFILE: case ENFILE: return B_NO_MORE_FDS;
		// Any unlisted errno loses its detail here.
		default: return B_ERROR;
	}
}

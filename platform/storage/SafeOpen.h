// Opening files to look inside them without being stalled or misled by what lies in a folder.
//
// Both functions return a descriptor (close-on-exec, blocking mode restored) or, when below
// zero, a status: B_BAD_TYPE for anything that is not a regular file, B_NOT_ALLOWED for a file
// owned by someone else, otherwise the status of the failing call. A FIFO or a device is never
// opened for reading at all, so neither call blocks on one.
#pragma once

#include <sys/types.h>

#include "support/SupportDefs.h"

// Opens a regular file read-only, following links.
int open_regular_file_nonblocking(const char* path);

// For files in a directory other users can write to: the last component must not be a link,
// the file must be regular and owned by this user. `flags` are open(2) flags (the access mode,
// O_CREAT, O_EXCL, O_TRUNC, O_APPEND); O_TRUNC takes effect only once the file has passed the
// checks. `mode` is used when the file is created.
int open_owned_regular_file_nofollow(const char* path, int flags, mode_t mode = 0600);

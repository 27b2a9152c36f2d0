// The well-known directories of the user and of the system.
//
//   B_USER_DIRECTORY           $HOME
//   B_USER_SETTINGS_DIRECTORY  $XDG_CONFIG_HOME, else $HOME/.config
//   B_USER_CACHE_DIRECTORY     $XDG_CACHE_HOME, else $HOME/.cache
//   B_COMMON_TEMP_DIRECTORY    $TMPDIR, else /tmp
//
// A variable counts only when it holds an absolute path; HOME is needed where it is used, and
// without it the call fails with B_ENTRY_NOT_FOUND. The result is always absolute. On failure
// `path` is left uninitialised. With `create`, missing folders are made (0700).
#pragma once

#include "storage/Forward.h"
#include "storage/StorageDefs.h"

status_t find_directory(directory_which which, BPath* path, bool create = false);

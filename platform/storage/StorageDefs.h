// Constants of the storage kit: name limits, open modes, node flavors, well-known directories.
#pragma once

#include <fcntl.h>

#include "support/SupportDefs.h"

// Longest leaf name, terminator included; GetName buffers have this size.
constexpr size_t B_FILE_NAME_LENGTH = 256;
// Longest path, terminator included.
constexpr size_t B_PATH_NAME_LENGTH = 1024;

// BFile open modes. The low two bits choose the access; the others are flags.
constexpr uint32 B_READ_ONLY = 0;
constexpr uint32 B_WRITE_ONLY = 1;
constexpr uint32 B_READ_WRITE = 2;
constexpr uint32 B_ACCESS_MODE_MASK = 3;
constexpr uint32 B_FAIL_IF_EXISTS = 0x100;  // with B_CREATE_FILE: only a new file will do
constexpr uint32 B_CREATE_FILE = 0x200;     // create the file when it is missing
constexpr uint32 B_ERASE_FILE = 0x400;      // empty the file when it is opened
constexpr uint32 B_OPEN_AT_END = 0x800;     // every write appends

// Node flavors, as the open panel and BDirectory::Contains take them.
enum node_flavor : uint32 {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07,
};

// Directories find_directory can name.
enum directory_which : int32 {
	B_COMMON_TEMP_DIRECTORY = 2014,
	B_USER_DIRECTORY = 3000,
	B_USER_CACHE_DIRECTORY = 3010,
	B_USER_SETTINGS_DIRECTORY = 3006,
};

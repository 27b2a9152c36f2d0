// Internal helpers of the storage kit: turning a path as the caller wrote it into the absolute
// directory and leaf that name the entry. Not part of the kit's public interface.
#pragma once

#include <string>

#include "storage/EntryRef.h"
#include "support/SupportDefs.h"

namespace storage_internal {

// Prefixes the current directory to a relative path. Fails only when the current directory
// cannot be named.
status_t make_absolute(const char* path, std::string* absolute);

// Collapses "//", drops "." and applies ".." to the component before it, lexically; the root
// is its own parent. The input must be absolute; the result has no trailing slash.
std::string normalize_lexically(const std::string& absolute);

// Splits an absolute path into the real path of its directory (links resolved) and its leaf.
// A leaf of "." or ".." is resolved too; the root gives directory "/" and an empty leaf.
// B_ENTRY_NOT_FOUND when the directory does not exist or is not a directory.
status_t resolve_parent(const char* path, std::string* directory, std::string* leaf);

// Joins a directory and a leaf; an empty leaf gives the directory itself.
std::string join_path(const std::string& directory, const std::string& leaf);

// The directory part of a ref, checked against its device and inode when the ref carries
// them, so that a ref whose directory was replaced does not silently name another entry.
status_t ref_directory_path(const entry_ref& ref, std::string* directory);

}  // namespace storage_internal

// A reference to a directory entry: the device and inode of the directory that holds it and its
// leaf name. Two refs are equal when those three are. A ref also carries the directory's path,
// so that it can be resolved again; the path travels when a ref is flattened into a message.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/SupportDefs.h"

struct entry_ref {
	dev_t device = 0;
	ino_t directory = 0;
	std::string name;
	std::string directoryPath;  // absolute path of the directory, as it was when the ref was made

	entry_ref() = default;
	entry_ref(dev_t dev, ino_t dir, const char* leaf, const char* dirPath = "")
		: device(dev), directory(dir), name(leaf ? leaf : ""), directoryPath(dirPath ? dirPath : "") {}

	bool operator==(const entry_ref& o) const
	{
		return device == o.device && directory == o.directory && name == o.name;
	}
	bool operator!=(const entry_ref& o) const { return !(*this == o); }

	// The full path: directoryPath "/" name.
	std::string Path() const;

	// A fixed, documented byte form for messages: u64 device, u64 directory (both little
	// endian), u32 name length, name bytes, u32 path length, path bytes.
	size_t FlattenedSize() const;
	void Flatten(void* buffer) const;  // writes FlattenedSize() bytes
	// Reads a flattened ref from exactly `size` bytes; B_BAD_DATA for anything malformed.
	status_t Unflatten(const void* buffer, size_t size);
};

// Fills `ref` for the entry a path names, without following a link in the last component
// (links in the directories above it are resolved). The entry itself need not exist; its
// directory must (B_ENTRY_NOT_FOUND otherwise). A relative path is taken from the current
// directory. The root is named by the leaf "." in the directory "/".
status_t get_ref_for_path(const char* path, entry_ref* ref);

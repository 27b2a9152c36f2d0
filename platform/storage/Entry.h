// A named entry in a folder, kept as the real path of its folder and its leaf name.
//
// An entry may be abstract: its folder exists but nothing bears its name yet (InitCheck B_OK,
// Exists false). A path whose folder does not exist gives B_ENTRY_NOT_FOUND. Relative paths are
// taken from the current directory when the entry is set.
//
// With traverse, a symbolic link stands for its target, chains of links followed; a loop gives
// B_LINK_LIMIT and a dangling link B_ENTRY_NOT_FOUND. Without traverse the entry is the link
// itself, dangling or not, and its stat describes the link.
#pragma once

#include <string>

#include "storage/EntryRef.h"
#include "storage/Forward.h"
#include "storage/Statable.h"

class BEntry : public BStatable {
public:
	BEntry() = default;
	explicit BEntry(const char* path, bool traverse = false);
	explicit BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BDirectory* dir, const char* path, bool traverse = false);

	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	// A path relative to `dir` (an absolute path ignores `dir`).
	status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	bool Exists() const;
	status_t GetStat(struct stat* st) const override;

	status_t GetPath(BPath* path) const;
	status_t GetRef(entry_ref* ref) const;
	// Copies the leaf name into a buffer of B_FILE_NAME_LENGTH bytes; the root's name is empty.
	status_t GetName(char* buffer) const;
	// The leaf name, valid until the entry changes; NULL when not initialised.
	const char* Name() const;
	// The folder that holds this entry; B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BEntry* entry) const;
	status_t GetParent(BDirectory* dir) const;
	// Removes the entry from its folder: a file or link is unlinked, an empty folder removed.
	status_t Remove();

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

	// The entry's absolute path; empty when not initialised.
	std::string FullPath() const;

private:
	status_t SetResolved(const char* path, bool traverse);
	status_t FollowLinks();

	status_t fStatus = B_NO_INIT;
	std::string fDirectory;  // real path of the folder, links resolved
	std::string fLeaf;       // empty only for the root
};

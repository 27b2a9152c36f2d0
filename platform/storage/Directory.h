// An open folder and a position in its list of entries.
//
// A path or a ref is followed to its target (a link to a folder opens the folder); an entry is
// taken as it is, so an un-traversed link is not a folder. Entries come in the order the file
// system yields them, "." and ".." left out; names are kept byte for byte. A copy opens the
// same folder again with its own position, at the start of the list.
#pragma once

#include <dirent.h>

#include <string>

#include "storage/Node.h"
#include "storage/StorageDefs.h"

class BDirectory : public BNode {
public:
	BDirectory() = default;
	explicit BDirectory(const char* path);
	explicit BDirectory(const BEntry* entry);
	explicit BDirectory(const entry_ref* ref);
	BDirectory(const BDirectory& other);
	BDirectory& operator=(const BDirectory& other);
	~BDirectory() override;

	status_t SetTo(const char* path);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset() override;

	// The next entry; B_ENTRY_NOT_FOUND once every entry has been given.
	status_t GetNextRef(entry_ref* ref);
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	// Counts the entries without moving this directory's position.
	int32 CountEntries() const;

	// The entry of the folder itself.
	status_t GetEntry(BEntry* entry) const;
	// A relative path is looked up in this folder, an absolute one anywhere below it; the
	// entry must exist (links not followed) and be of one of the `nodeFlags` flavors.
	bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
	bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

	// Both take a path relative to this folder (or absolute). CreateDirectory fails with
	// B_FILE_EXISTS, touching nothing, when the entry exists. CreateFile opens the file
	// read-write, emptying one that exists unless `failIfExists` (then B_FILE_EXISTS); `file`
	// may be NULL when only the file is wanted.
	status_t CreateDirectory(const char* path, BDirectory* dir = nullptr);
	status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);

private:
	status_t OpenFolder(const std::string& path, bool follow);
	status_t Reopen(const BDirectory& other);
	status_t NextName(std::string* name);

	DIR* fStream = nullptr;
	std::string fPath;  // real path of the folder when it was opened
	dev_t fDevice = 0;
	ino_t fInode = 0;
};

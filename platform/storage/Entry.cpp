/*
 * Turns a path, a ref or a name within a folder into fDirectory and fLeaf, and keeps the outcome
 * in fStatus, which the other methods check before using the two strings. The SetTo forms meet in
 * SetResolved, which splits the path and, when traversing, lets FollowLinks replace both parts by
 * those of the target. No descriptor is held: queries about the file rebuild the path and ask the
 * file system again, so answers can change between calls.
 */
#include "storage/Entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "storage/Directory.h"
#include "storage/Path.h"
#include "storage/PathResolve.h"

using namespace storage_internal;

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse)
{
	SetTo(dir, path, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	// This empties fLeaf, so path must not be the pointer this entry's Name() gave.
	Unset();
	fStatus = SetResolved(path, traverse);
	if (fStatus != B_OK) {
		fDirectory.clear();
		fLeaf.clear();
	}
	return fStatus;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string directory;
	status_t status = ref_directory_path(*ref, &directory);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(join_path(directory, ref->name).c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse)
{
	// An absolute path is taken before dir is looked at, so dir may then be null or not
	// initialised.
	if (path != nullptr && path[0] == '/')
		return SetTo(path, traverse);
	Unset();
	if (dir == nullptr || path == nullptr || dir->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	BEntry folder;
	status_t status = dir->GetEntry(&folder);
	if (status != B_OK)
		return fStatus = status;
	return SetTo((folder.FullPath() + "/" + path).c_str(), traverse);
}

status_t BEntry::SetResolved(const char* path, bool traverse)
{
	status_t status = resolve_parent(path, &fDirectory, &fLeaf);
	if (status != B_OK || !traverse)
		return status;
	return FollowLinks();
}

// The kernel follows the whole chain for us; ELOOP is its verdict on a loop.
status_t BEntry::FollowLinks()
{
	std::string full = join_path(fDirectory, fLeaf);
	struct stat st;
	// A name that does not exist is no error here: the entry stays abstract, even with traverse.
	if (lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
		return B_OK;
	char* real = realpath(full.c_str(), nullptr);
	if (real == nullptr)
		return errno == ELOOP ? B_LINK_LIMIT : B_ENTRY_NOT_FOUND;
	std::string target(real);
	free(real);
	// The target's folder can differ from the link's: a link /a/l to /b/c leaves fDirectory as /b
	// and fLeaf as c.
	return resolve_parent(target.c_str(), &fDirectory, &fLeaf);
}

void BEntry::Unset()
{
	fStatus = B_NO_INIT;
	fDirectory.clear();
	fLeaf.clear();
}

std::string BEntry::FullPath() const
{
	if (fStatus != B_OK)
		return std::string();
	return join_path(fDirectory, fLeaf);
}

bool BEntry::Exists() const
{
	struct stat st;
	return GetStat(&st) == B_OK;
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (lstat(FullPath().c_str(), st) != 0)
		return errno == ENOENT ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
	return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(FullPath().c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	// A ref names its folder by device and inode, so the folder must still exist, though the entry
	// need not. The root has no leaf and gets the name "." instead.
	if (stat(fDirectory.c_str(), &st) != 0)
		return B_ENTRY_NOT_FOUND;
	*ref = entry_ref(st.st_dev, st.st_ino, fLeaf.empty() ? "." : fLeaf.c_str(), fDirectory.c_str());
	return B_OK;
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The longest name that fits has B_FILE_NAME_LENGTH - 1 bytes, since the ending zero byte is
	// copied too.
	if (fLeaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	memcpy(buffer, fLeaf.c_str(), fLeaf.size() + 1);
	return B_OK;
}

const char* BEntry::Name() const
{
	return fStatus == B_OK ? fLeaf.c_str() : nullptr;
}

status_t BEntry::GetParent(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fLeaf.empty())
		return B_ENTRY_NOT_FOUND;
	std::string directory = fDirectory;  // `entry` may be this very object
	return entry->SetTo(directory.c_str());
}

status_t BEntry::GetParent(BDirectory* dir) const
{
	if (dir == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fLeaf.empty())
		return B_ENTRY_NOT_FOUND;
	return dir->SetTo(fDirectory.c_str());
}

status_t BEntry::Remove()
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	std::string full = FullPath();
	// GetStat does not follow links, so a link to a folder is unlinked and its target stays. The
	// entry itself stays set, now abstract.
	int result = S_ISDIR(st.st_mode) ? rmdir(full.c_str()) : unlink(full.c_str());
	return result == 0 ? B_OK : status_from_errno(errno);
}

// Compares places, not files: two hard links to one file differ. Two uninitialised entries are
// equal, whatever error each holds.
bool BEntry::operator==(const BEntry& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fDirectory == other.fDirectory && fLeaf == other.fLeaf;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	BEntry entry(path);
	return entry.GetRef(ref);
}

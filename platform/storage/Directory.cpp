/*
 * Holds a folder open through two descriptors: one given to BNode by Adopt, for calls relative to
 * the folder, and one owned by fStream, for reading names. Each SetTo starts from Unset and ends
 * in Adopt, with the status that the other methods test through InitCheck before they use the
 * folder. GetNextRef and GetNextEntry share the one position that NextName advances. fPath,
 * fDevice and fInode are taken at opening and not refreshed, so paths built from fPath go stale if
 * the folder is moved.
 */
#include "storage/Directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/PathResolve.h"

using namespace storage_internal;

namespace {

bool is_dot_or_dot_dot(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// Whatever is neither folder nor link, such as a socket or a device, counts as a file.
uint32 flavor_of(mode_t mode)
{
	if (S_ISDIR(mode))
		return B_DIRECTORY_NODE;
	if (S_ISLNK(mode))
		return B_SYMLINK_NODE;
	return B_FILE_NODE;
}

// Opening a link without following it fails with ELOOP: for us that link is not a folder.
status_t open_error(int error)
{
	return error == ELOOP ? B_NOT_A_DIRECTORY : status_from_errno(error);
}

}  // namespace

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}

BDirectory::BDirectory(const BDirectory& other) : BNode()
{
	Reopen(other);
}

BDirectory& BDirectory::operator=(const BDirectory& other)
{
	// Reopen begins with Unset, so on itself it would close the very folder it has to open again.
	if (this != &other)
		Reopen(other);
	return *this;
}

BDirectory::~BDirectory()
{
	if (fStream != nullptr)
		closedir(fStream);
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	std::string absolute;
	status_t status = make_absolute(path, &absolute);
	if (status != B_OK)
		return Adopt(-1, status);
	// realpath fails for a missing path and leaves no link in the result, which the prefix test in
	// Contains relies on.
	char* real = realpath(absolute.c_str(), nullptr);
	if (real == nullptr)
		return Adopt(-1, status_from_errno(errno));
	std::string resolved(real);
	free(real);
	return OpenFolder(resolved, true);
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return Adopt(-1, B_BAD_VALUE);
	if (entry->InitCheck() != B_OK)
		return Adopt(-1, entry->InitCheck());
	return OpenFolder(entry->FullPath(), false);
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	// Traversing here resolves a link before OpenFolder, which refuses one as the last part of the
	// path.
	BEntry entry(ref, true);
	return SetTo(&entry);
}

status_t BDirectory::OpenFolder(const std::string& path, bool follow)
{
	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
	if (fd < 0)
		return Adopt(-1, open_error(errno));
	struct stat st;
	// closedir closes the descriptor its stream was given, so the stream gets a duplicate and
	// BNode keeps fd.
	int streamFd = fstat(fd, &st) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
	fStream = streamFd >= 0 ? fdopendir(streamFd) : nullptr;
	if (fStream == nullptr) {
		status_t status = status_from_errno(errno);
		if (streamFd >= 0)
			close(streamFd);
		return Adopt(fd, status == B_OK ? B_ERROR : status);
	}
	fPath = path;
	fDevice = st.st_dev;
	fInode = st.st_ino;
	return Adopt(fd, B_OK);
}

// A fresh open file description of the same folder, so the two positions never meet.
status_t BDirectory::Reopen(const BDirectory& other)
{
	Unset();
	if (other.InitCheck() != B_OK)
		return Adopt(-1, other.InitCheck());
	int fd = openat(other.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return Adopt(-1, status_from_errno(errno));
	fStream = fdopendir(fd);
	if (fStream == nullptr) {
		close(fd);
		return Adopt(-1, status_from_errno(errno));
	}
	fPath = other.fPath;
	fDevice = other.fDevice;
	fInode = other.fInode;
	// Here the stream took fd itself, so BNode gets the duplicate.
	int nodeFd = fcntl(dirfd(fStream), F_DUPFD_CLOEXEC, 0);
	return Adopt(nodeFd, nodeFd >= 0 ? B_OK : status_from_errno(errno));
}

void BDirectory::Unset()
{
	if (fStream != nullptr)
		closedir(fStream);
	fStream = nullptr;
	fPath.clear();
	fDevice = 0;
	fInode = 0;
	BNode::Unset();
}

status_t BDirectory::NextName(std::string* name)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	for (;;) {
		// readdir returns null both at the end and on an error; only errno tells them apart, and
		// the end of the list leaves it unchanged.
		errno = 0;
		struct dirent* item = readdir(fStream);
		if (item == nullptr)
			return errno == 0 ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
		if (!is_dot_or_dot_dot(item->d_name)) {
			name->assign(item->d_name);
			return B_OK;
		}
	}
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string name;
	status_t status = NextName(&name);
	if (status == B_OK)
		*ref = entry_ref(fDevice, fInode, name.c_str(), fPath.c_str());
	return status;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	std::string name;
	status_t status = NextName(&name);
	if (status != B_OK)
		return status;
	// The position has moved on even if this fails, as for a dangling link with traverse, so the
	// next call goes on to the following name.
	return entry->SetTo(join_path(fPath, name).c_str(), traverse);
}

status_t BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	rewinddir(fStream);
	return B_OK;
}

int32 BDirectory::CountEntries() const
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// A duplicate would share its offset with fStream; opening "." anew gives a separate one.
	int fd = openat(Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	DIR* stream = fd >= 0 ? fdopendir(fd) : nullptr;
	if (stream == nullptr) {
		if (fd >= 0)
			close(fd);
		return status_from_errno(errno);
	}
	int32 count = 0;
	while (struct dirent* item = readdir(stream)) {
		if (!is_dot_or_dot_dot(item->d_name))
			count++;
	}
	closedir(stream);
	return count;
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	return entry->SetTo(fPath.c_str());
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (path == nullptr || InitCheck() != B_OK)
		return false;
	if (path[0] == '/') {
		BEntry entry(path);
		return Contains(&entry, nodeFlags);
	}
	struct stat st;
	if (fstatat(Descriptor(), path, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return false;
	return (flavor_of(st.st_mode) & uint32(nodeFlags)) != 0;
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	struct stat st;
	if (entry == nullptr || InitCheck() != B_OK || entry->GetStat(&st) != B_OK)
		return false;
	std::string full = entry->FullPath();
	// The closing slash keeps siblings out: for /home/a the prefix is /home/a/, which /home/ab
	// does not match. The root already ends in one. The size test below also leaves out the folder
	// itself.
	std::string prefix = fPath == "/" ? "/" : fPath + "/";
	if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0)
		return false;
	return (flavor_of(st.st_mode) & uint32(nodeFlags)) != 0;
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* dir)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	// The process umask takes bits away from 0777. mkdirat ignores the descriptor when path is
	// absolute.
	if (mkdirat(Descriptor(), path, 0777) != 0)
		return status_from_errno(errno);
	if (dir == nullptr)
		return B_OK;
	BEntry created(this, path);
	return dir->SetTo(&created);
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : 0);
	BFile local;
	BFile* target = file != nullptr ? file : &local;
	return target->SetTo(this, path, mode);
}

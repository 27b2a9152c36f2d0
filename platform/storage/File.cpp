/*
 * Opens files and moves bytes through the descriptor that BNode owns. The SetTo overloads for
 * refs, entries and directories reduce their argument to a path and end in the path overload,
 * which opens it, checks what was opened and hands the descriptor to Adopt. The I/O methods start
 * from InitCheck, so a file that failed to open answers with the status of that failure. fMode
 * remembers the requested access for IsReadable and IsWritable and is meaningful only while
 * InitCheck is B_OK.
 */
#include "storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/Entry.h"
#include "storage/PathResolve.h"

namespace {

// The open flags for a mode; -1 when the mode asks for something contradictory.
int open_flags(uint32 mode)
{
	// The access mode is a small number, not a set of flags, so it is compared whole; the value
	// with every mask bit set is none of the three modes.
	uint32 access = mode & B_ACCESS_MODE_MASK;
	if (access == B_ACCESS_MODE_MASK)
		return -1;
	// Erasing needs write access: POSIX leaves O_TRUNC together with O_RDONLY undefined.
	if ((mode & B_ERASE_FILE) != 0 && access == B_READ_ONLY)
		return -1;
	int flags = access == B_READ_ONLY ? O_RDONLY : access == B_WRITE_ONLY ? O_WRONLY : O_RDWR;
	flags |= O_CLOEXEC;
	// B_FAIL_IF_EXISTS counts only together with B_CREATE_FILE, since O_EXCL without O_CREAT has
	// no defined meaning.
	if (mode & B_CREATE_FILE)
		flags |= O_CREAT | ((mode & B_FAIL_IF_EXISTS) ? O_EXCL : 0);
	if (mode & B_ERASE_FILE)
		flags |= O_TRUNC;
	if (mode & B_OPEN_AT_END)
		flags |= O_APPEND;
	return flags;
}

constexpr mode_t kNewFileMode = 0666;  // the umask decides, as for any program's files

}  // namespace

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode)
{
	SetTo(dir, path, openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	// The old file is closed first, so a failed SetTo leaves the object without a file rather than
	// with the previous one.
	Unset();
	int flags = open_flags(openMode);
	if (path == nullptr || path[0] == '\0' || flags < 0)
		return Adopt(-1, B_BAD_VALUE);
	int fd = open(path, flags, kNewFileMode);
	if (fd < 0)
		return Adopt(-1, status_from_errno(errno));
	struct stat st;
	// From here on the descriptor is open, so failures pass `fd` to Adopt, which closes it. The
	// errno argument is evaluated before that close can change it.
	if (fstat(fd, &st) != 0)
		return Adopt(fd, status_from_errno(errno));
	// The system lets a directory be opened read-only, so the open alone does not reject it; the
	// check uses the descriptor, not the path, to judge what was really opened.
	if (S_ISDIR(st.st_mode))
		return Adopt(fd, B_IS_A_DIRECTORY);
	fMode = openMode;
	return Adopt(fd, B_OK);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	Unset();
	if (ref == nullptr)
		return Adopt(-1, B_BAD_VALUE);
	std::string directory;
	// A ref whose directory can no longer be confirmed fails here, before anything is opened or
	// created.
	status_t status = storage_internal::ref_directory_path(*ref, &directory);
	if (status != B_OK)
		return Adopt(-1, status);
	return SetTo(storage_internal::join_path(directory, ref->name).c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	Unset();
	if (entry == nullptr || entry->InitCheck() != B_OK)
		return Adopt(-1, entry == nullptr ? B_BAD_VALUE : entry->InitCheck());
	return SetTo(entry->FullPath().c_str(), openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode)
{
	Unset();
	BEntry entry(dir, path);
	if (entry.InitCheck() != B_OK)
		return Adopt(-1, entry.InitCheck());
	return SetTo(&entry, openMode);
}

void BFile::Unset()
{
	// The mode goes back to zero along with the descriptor; SetTo stores a new one only after the
	// open has passed its checks.
	fMode = 0;
	BNode::Unset();
}

bool BFile::IsReadable() const
{
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return InitCheck() == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return InitCheck() == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

// One successful read ends the call, so fewer bytes than asked may come back before the end of the
// file. Only an interruption by a signal is retried.
ssize_t BFile::Read(void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result;
	do
		result = read(Descriptor(), buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

// Repeats until everything is written, as the system may accept less at a time. If 60 of 100 bytes
// go out and the next write fails, 60 is returned and the error is not; a caller detects this by
// comparing the result with `size`. A size of 0 returns 0 without a system call.
ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	const char* bytes = static_cast<const char*>(buffer);
	size_t done = 0;
	while (done < size) {
		ssize_t result = write(Descriptor(), bytes + done, size - done);
		if (result < 0 && errno == EINTR)
			continue;
		// A write that moves nothing counts as an error, otherwise the loop could spin for ever.
		if (result <= 0)
			return done > 0 ? ssize_t(done) : result < 0 ? status_from_errno(errno) : B_IO_ERROR;
		done += size_t(result);
	}
	return ssize_t(done);
}

// pread takes its own offset and leaves the position used by Read, Write and Seek where it was.
ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t result;
	do
		result = pread(Descriptor(), buffer, size, position);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (position < 0)
		return B_BAD_VALUE;
	const char* bytes = static_cast<const char*>(buffer);
	size_t done = 0;
	while (done < size) {
		// The offset advances with the bytes already written: after 40 bytes at position 100, the
		// next piece is aimed at 140.
		ssize_t result = pwrite(Descriptor(), bytes + done, size - done, position + off_t(done));
		if (result < 0 && errno == EINTR)
			continue;
		if (result <= 0)
			return done > 0 ? ssize_t(done) : result < 0 ? status_from_errno(errno) : B_IO_ERROR;
		done += size_t(result);
	}
	return ssize_t(done);
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	off_t result = lseek(Descriptor(), position, int(seekMode));
	return result < 0 ? off_t(status_from_errno(errno)) : result;
}

off_t BFile::Position() const
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// Moving by zero from the current place reports the position without changing it; on something
	// that cannot seek, such as a FIFO, it yields an error status.
	off_t result = lseek(Descriptor(), 0, SEEK_CUR);
	return result < 0 ? off_t(status_from_errno(errno)) : result;
}

// Shrinking discards the tail and growing reads back as zeros. The position stays put, even if it
// now lies past the end.
status_t BFile::SetSize(off_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (size < 0)
		return B_BAD_VALUE;
	return ftruncate(Descriptor(), size) == 0 ? B_OK : status_from_errno(errno);
}

status_t BFile::Sync()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	return fsync(Descriptor()) == 0 ? B_OK : status_from_errno(errno);
}

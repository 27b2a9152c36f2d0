#include "prefs/PrefFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "storage/SafeOpen.h"

namespace prefs {

const char* const kNoIdentifierText = "(none)";

namespace {

const char* const kFolderName = "PrefServer";

// The shared folder is as open as the common temporary directory: anyone may add files, only
// a file's owner may remove or replace it.
constexpr mode_t kSharedFolderMode = 01777;
constexpr mode_t kPrivateFolderMode = 0700;

// How many links a settings file may pass through before we give up on finding its target.
constexpr int kMaxLinkHops = 8;

// Temporary files are named kTemporaryPrefix + six characters of mkostemp's.
const char* const kTemporaryPrefix = ".pref-";
constexpr size_t kTemporaryNameLength = 12;
// A save holds its temporary file for milliseconds; one left for this long was written by a
// save that was killed midway, and is removed by the next save in its folder.
constexpr time_t kStaleTemporaryAge = 60;

// A shared folder: a real directory (never a link) with the sticky bit, which keeps other
// users from removing or renaming our files. One we made ourselves is given that mode.
status_t CheckSharedFolder(const std::string& folder)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return errno == ELOOP || errno == ENOTDIR ? B_PERMISSION_DENIED : status_from_errno(errno);
	struct stat st;
	status_t status = B_OK;
	if (fstat(fd, &st) != 0)
		status = status_from_errno(errno);
	else if (st.st_uid == geteuid() && (st.st_mode & 07777) != kSharedFolderMode)
		status = fchmod(fd, kSharedFolderMode) == 0 ? B_OK : status_from_errno(errno);
	else if ((st.st_mode & S_ISVTX) == 0)
		status = B_PERMISSION_DENIED;
	close(fd);
	return status;
}

status_t WriteAll(int fd, const char* data, size_t size)
{
	while (size > 0) {
		ssize_t n = write(fd, data, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return n < 0 ? status_from_errno(errno) : B_IO_ERROR;
		data += n;
		size -= size_t(n);
	}
	return B_OK;
}

std::string DirectoryOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a write to `path` is to land: the path itself, or, when it is a link of ours, the file
// the link leads to (which need not exist yet).
status_t ResolveWriteTarget(const std::string& path, std::string* target)
{
	*target = path;
	for (int hop = 0; hop < kMaxLinkHops; hop++) {
		struct stat st;
		if (lstat(target->c_str(), &st) != 0)
			return errno == ENOENT ? B_OK : status_from_errno(errno);
		if (!S_ISLNK(st.st_mode))
			return S_ISREG(st.st_mode) ? B_OK : B_BAD_TYPE;
		if (st.st_uid != geteuid())
			return B_NOT_ALLOWED;
		char link[PATH_MAX];
		ssize_t n = readlink(target->c_str(), link, sizeof(link));
		if (n <= 0 || size_t(n) >= sizeof(link))
			return B_NAME_TOO_LONG;
		std::string next(link, size_t(n));
		*target = next[0] == '/' ? next : DirectoryOf(*target) + "/" + next;
	}
	return B_LINK_LIMIT;
}

// A new file with a name nobody can predict, created exclusively in `folder`.
int CreateTemporaryBeside(const std::string& folder, std::string* name)
{
	std::string pattern = folder + "/" + kTemporaryPrefix + "XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	int fd = mkostemp(buffer.data(), O_CLOEXEC);
	if (fd >= 0)
		*name = buffer.data();
	return fd;
}

void SyncDirectory(const std::string& folder)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);  // makes the rename durable; a failure here cannot be mended anyway
		close(fd);
	}
}

status_t Flattened(const BMessage& message, std::vector<char>* bytes)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0)
		return status_t(size);
	bytes->resize(size_t(size));
	return message.Flatten(bytes->data(), size);
}

// Removes the temporary files of ours that killed saves left in `folder`: regular files of
// this user, named as ours, not touched for a minute. Links and other users' files stay.
void RemoveStaleTemporaries(const std::string& folder)
{
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return;
	time_t now = time(nullptr);
	while (dirent* entry = readdir(dir)) {
		if (strncmp(entry->d_name, kTemporaryPrefix, strlen(kTemporaryPrefix)) != 0
			|| strlen(entry->d_name) != kTemporaryNameLength)
			continue;
		struct stat st;
		if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
			|| st.st_uid != geteuid() || now - st.st_mtime < kStaleTemporaryAge)
			continue;
		unlinkat(dirfd(dir), entry->d_name, 0);  // one that has gone meanwhile is no loss
	}
	closedir(dir);
}

// Writes `bytes` to a fresh file in `folder` and renames it to `target`.
status_t ReplaceFile(const std::string& target, const std::vector<char>& bytes, mode_t mode)
{
	std::string folder = DirectoryOf(target);
	RemoveStaleTemporaries(folder);
	std::string temporary;
	int fd = CreateTemporaryBeside(folder, &temporary);
	if (fd < 0)
		return status_from_errno(errno);
	status_t status = WriteAll(fd, bytes.data(), bytes.size());
	if (status == B_OK && fchmod(fd, mode) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && fsync(fd) != 0)
		status = status_from_errno(errno);
	if (close(fd) != 0 && status == B_OK)
		status = status_from_errno(errno);
	if (status == B_OK && rename(temporary.c_str(), target.c_str()) != 0)
		status = status_from_errno(errno);
	if (status != B_OK) {
		unlink(temporary.c_str());
		return status;
	}
	SyncDirectory(folder);
	return B_OK;
}

// A temporary folder named by a relative path would put the files wherever the program
// happens to run, and the copy there is shared with other users: such a setting names no
// temporary folder at all, rather than the system's. (The settings directory follows the
// kit's rule alone: a relative $XDG_CONFIG_HOME is ignored there, as the base-directory rule
// says, and ~/.config used.)
bool TemporaryVariableIsRelative()
{
	const char* value = getenv("TMPDIR");
	return value != nullptr && value[0] != '\0' && value[0] != '/';
}

}  // namespace

status_t PrepareFolder(bool permanent, std::string* folder)
{
	if (!permanent && TemporaryVariableIsRelative())
		return B_ENTRY_NOT_FOUND;
	BPath base;
	directory_which which = permanent ? B_USER_SETTINGS_DIRECTORY : B_COMMON_TEMP_DIRECTORY;
	// The user's settings directory may not exist yet on a new account; the temporary one is
	// the system's and is never made here.
	if (find_directory(which, &base, permanent) != B_OK || base.Path() == nullptr)
		return B_ENTRY_NOT_FOUND;
	*folder = std::string(base.Path()) + "/" + kFolderName;
	mode_t mode = permanent ? kPrivateFolderMode : kSharedFolderMode;
	if (mkdir(folder->c_str(), mode) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	if (!permanent)
		return CheckSharedFolder(*folder);
	struct stat st;
	if (stat(folder->c_str(), &st) != 0)
		return status_from_errno(errno);
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

status_t WriteMessageFile(const char* path, const BMessage& message, bool shared)
{
	std::vector<char> bytes;
	status_t status = Flattened(message, &bytes);
	if (status != B_OK)
		return status;
	std::string target = path;
	mode_t mode = 0600;
	struct stat st;
	if (shared) {
		// Never through a link and never over another user's file; the rename replaces a
		// link of ours itself.
		if (lstat(path, &st) == 0 && st.st_uid != geteuid())
			return B_NOT_ALLOWED;
		return ReplaceFile(target, bytes, mode);
	}
	status = ResolveWriteTarget(path, &target);
	if (status != B_OK)
		return status;
	if (stat(target.c_str(), &st) == 0)
		mode = st.st_mode & 0777;  // a file the user has set up keeps its permissions
	return ReplaceFile(target, bytes, mode);
}

status_t ReadMessageFile(const char* path, BMessage* message, bool shared)
{
	int fd = shared ? open_owned_regular_file_nofollow(path, O_RDONLY)
					: open_regular_file_nonblocking(path);
	if (fd < 0)
		return status_t(fd);
	struct stat st;
	status_t status = B_OK;
	if (fstat(fd, &st) != 0)
		status = status_from_errno(errno);
	else if (size_t(st.st_size) > BMessage::kMaxFlattenedSize)
		status = B_BAD_DATA;
	std::vector<char> bytes;
	if (status == B_OK) {
		bytes.resize(size_t(st.st_size));
		size_t done = 0;
		while (done < bytes.size()) {
			ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				break;
			done += size_t(n);
		}
		bytes.resize(done);
		status = message->Unflatten(bytes.data(), bytes.size());
	}
	close(fd);
	return status;
}

status_t RemoveSharedFile(const char* path)
{
	struct stat st;
	if (lstat(path, &st) != 0)
		return status_from_errno(errno);
	if (st.st_uid != geteuid())
		return B_NOT_ALLOWED;
	return unlink(path) == 0 ? B_OK : status_from_errno(errno);
}

}  // namespace prefs

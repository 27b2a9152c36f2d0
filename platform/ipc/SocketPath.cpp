#include "ipc/SocketPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ipc {

namespace {

// Escaped signatures longer than this are hashed so that the socket path stays well inside the
// 108 bytes of a Unix socket address.
constexpr size_t kLongestPlainName = 64;

// A directory we are to trust with sockets: a real directory, ours, closed to others. One of
// ours that is merely too open is closed; nobody else could have made it ours.
status_t CheckPrivateDirectory(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
		return B_PERMISSION_DENIED;
	if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
		return B_PERMISSION_DENIED;
	return B_OK;
}

status_t MakePrivateDirectory(const std::string& path)
{
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	return CheckPrivateDirectory(path);
}

// $XDG_RUNTIME_DIR only counts when it is absolute and a directory of this user.
bool UsableRuntimeDirectory(const char* dir)
{
	if (dir == nullptr || dir[0] != '/')
		return false;
	struct stat st;
	return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// $XDG_CACHE_HOME when absolute, else ~/.cache, made (0700) when missing; ours, never a link.
status_t PrivateCacheDirectory(std::string* path)
{
	const char* cache = getenv("XDG_CACHE_HOME");
	if (cache != nullptr && cache[0] == '/') {
		*path = cache;
	} else {
		const char* home = getenv("HOME");
		if (home == nullptr || home[0] != '/')
			return B_ENTRY_NOT_FOUND;
		*path = std::string(home) + "/.cache";
	}
	if (mkdir(path->c_str(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	struct stat st;
	if (lstat(path->c_str(), &st) != 0)
		return status_from_errno(errno);
	// A cache folder that is a link of the user's own (a dotfiles set-up) is the user's choice.
	if (S_ISLNK(st.st_mode) && stat(path->c_str(), &st) != 0)
		return status_from_errno(errno);
	return S_ISDIR(st.st_mode) && st.st_uid == geteuid() ? B_OK : B_PERMISSION_DENIED;
}

uint64 Fnv1a64(const std::string& text)
{
	uint64 hash = 0xcbf29ce484222325ull;
	for (unsigned char c : text) {
		hash ^= c;
		hash *= 0x100000001b3ull;
	}
	return hash;
}

}  // namespace

status_t SocketDirectory(std::string* path)
{
	return SocketDirectoryUnder("/tmp", path);
}

status_t SocketDirectoryUnder(const std::string& sharedBase, std::string* path)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (UsableRuntimeDirectory(runtime)) {
		*path = std::string(runtime) + "/glimmerpix";
		return MakePrivateDirectory(*path);
	}
	*path = sharedBase + "/glimmerpix-" + std::to_string(geteuid());
	status_t status = MakePrivateDirectory(*path);
	if (status != B_PERMISSION_DENIED)
		return status;
	// Squatted: the name in the shared directory is someone else's, and stays theirs.
	std::string cache;
	status = PrivateCacheDirectory(&cache);
	if (status != B_OK)
		return status;
	*path = cache + "/glimmerpix";
	return MakePrivateDirectory(*path);
}

std::string SocketNameFor(const char* signature)
{
	std::string name;
	for (const char* p = signature; *p != '\0'; p++) {
		unsigned char c = static_cast<unsigned char>(*p);
		if (c >= 'A' && c <= 'Z')
			c = c - 'A' + 'a';
		if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
			name += char(c);
		} else {
			char escaped[4];
			snprintf(escaped, sizeof(escaped), "%%%02x", c);
			name += escaped;
		}
	}
	if (name.size() > kLongestPlainName) {
		char hashed[32];
		snprintf(hashed, sizeof(hashed), "h-%016llx", static_cast<unsigned long long>(Fnv1a64(name)));
		name = hashed;
	}
	return name + ".sock";
}

status_t SocketPathFor(const char* signature, std::string* path)
{
	if (signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	std::string dir;
	status_t status = SocketDirectory(&dir);
	if (status != B_OK)
		return status;
	*path = dir + "/" + SocketNameFor(signature);
	if (path->size() >= sizeof(sockaddr_un::sun_path))
		return B_NAME_TOO_LONG;
	return B_OK;
}

}  // namespace ipc

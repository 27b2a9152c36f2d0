#include "display/sdl/ComposeCache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "storage/FindDirectory.h"
#include "storage/Path.h"

namespace compose_cache {

namespace {

constexpr mode_t kPrivateFolder = 0700;

bool IsFolder(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path)
{
	return (mkdir(path.c_str(), kPrivateFolder) == 0 || errno == EEXIST) && IsFolder(path);
}

}  // namespace

// Text input starts with libX11 reading the locale's Compose table, half a megabyte of text for
// a UTF-8 locale: 7 to 20 ms of the display's start here, on the way to the first picture.
// libX11 keeps the tree it builds in the folder XCOMPOSECACHE names, or else in
// ~/.compose-cache where that folder exists (it never makes it), and maps it from there at the
// next start in 0.2 ms. Only the user's own folder, not writable by others, serves; for root
// libX11 keeps no such cache at all, and this changes nothing.
std::string Choose(const char* program)
{
	if (program == nullptr || program[0] == '\0' || getenv("XCOMPOSECACHE") != nullptr)
		return std::string();
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/' && IsFolder(std::string(home) + "/.compose-cache"))
		return std::string();
	BPath cache;
	if (find_directory(B_USER_CACHE_DIRECTORY, &cache, true) != B_OK)
		return std::string();
	std::string own = std::string(cache.Path()) + "/" + program;
	std::string folder = own + "/compose";
	if (!MakeFolder(own) || !MakeFolder(folder))
		return std::string();
	setenv("XCOMPOSECACHE", folder.c_str(), 0);
	return folder;
}

}  // namespace compose_cache

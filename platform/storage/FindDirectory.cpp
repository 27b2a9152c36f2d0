/*
 * Maps a well-known directory to a path from the environment, optionally creating it. base_path
 * picks the text, BPath folds it into a normal form, and make_folders relies on that form to walk
 * it component by component. The caller's path is cleared first and filled last, so a failure at
 * any step leaves it unset.
 */
#include "storage/FindDirectory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "storage/Path.h"

namespace {

// Private to the user: settings may hold what others need not read.
constexpr mode_t kCreatedDirectoryMode = 0700;
constexpr const char* kDefaultTemp = "/tmp";

// An unset, empty or relative variable gives false and leaves `value` untouched, which lets the
// caller go on to its fallback.
bool absolute_variable(const char* name, std::string* value)
{
	const char* text = getenv(name);
	if (text == nullptr || text[0] != '/')
		return false;
	value->assign(text);
	return true;
}

status_t base_path(directory_which which, std::string* base)
{
	std::string home;
	switch (which) {
		case B_COMMON_TEMP_DIRECTORY:
			if (!absolute_variable("TMPDIR", base))
				base->assign(kDefaultTemp);
			return B_OK;
		case B_USER_SETTINGS_DIRECTORY:
			if (absolute_variable("XDG_CONFIG_HOME", base))
				return B_OK;
			if (!absolute_variable("HOME", &home))
				return B_ENTRY_NOT_FOUND;
			*base = home + "/.config";
			return B_OK;
		case B_USER_CACHE_DIRECTORY:
			if (absolute_variable("XDG_CACHE_HOME", base))
				return B_OK;
			if (!absolute_variable("HOME", &home))
				return B_ENTRY_NOT_FOUND;
			*base = home + "/.cache";
			return B_OK;
		case B_USER_DIRECTORY:
			return absolute_variable("HOME", base) ? B_OK : B_ENTRY_NOT_FOUND;
	}
	// Reached by a value outside the enumeration's handled cases.
	return B_BAD_VALUE;
}

// Makes every missing folder along an absolute, normalised path.
status_t make_folders(const std::string& path)
{
	// Starting the search at 1 skips the root's slash. For "/home/u/.config" the prefixes are
	// "/home", "/home/u" and the whole path, where `slash` is npos and the loop ends.
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string prefix = path.substr(0, slash);
		// An existing component is no error, which also covers another process making it at the
		// same moment.
		if (mkdir(prefix.c_str(), kCreatedDirectoryMode) != 0 && errno != EEXIST)
			return status_from_errno(errno);
		if (slash == std::string::npos)
			break;
	}
	// EEXIST is reported for a plain file too, so the final path is checked to be a directory;
	// stat accepts a link that leads to one.
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	return B_OK;
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool create)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	path->Unset();
	std::string base;
	status_t status = base_path(which, &base);
	if (status != B_OK)
		return status;
	BPath found(base.c_str());
	if ((status = found.InitCheck()) != B_OK)
		return status;
	if (create && std::string(found.Path()) != "/" && (status = make_folders(found.Path())) != B_OK)
		return status;
	*path = found;
	return B_OK;
}

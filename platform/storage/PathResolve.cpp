/*
 * Path helpers shared by the storage classes, some working on text alone and some asking the file
 * system. make_absolute comes first for text from a caller; normalize_lexically then folds it
 * without looking at the disk, while resolve_parent resolves the links above the leaf. The root is
 * represented as the directory "/" with an empty leaf, a pair that join_path turns back into "/".
 * ref_directory_path instead checks a ref's stored directory against its recorded identity.
 */
#include "storage/PathResolve.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace storage_internal {

namespace {

// Every component must exist. A missing one and a file used as a folder both become
// B_ENTRY_NOT_FOUND; realpath allocates its result, which is freed here.
status_t real_path(const std::string& path, std::string* resolved)
{
	char* real = realpath(path.c_str(), nullptr);
	if (real == nullptr)
		return errno == ENOENT || errno == ENOTDIR ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
	resolved->assign(real);
	free(real);
	return B_OK;
}

// Expects at least one slash: "/etc" gives "/" and "etc", "/a/b" gives "/a" and "b".
void split_last(const std::string& absolute, std::string* directory, std::string* leaf)
{
	size_t slash = absolute.rfind('/');
	*directory = slash == 0 ? "/" : absolute.substr(0, slash);
	*leaf = absolute.substr(slash + 1);
}

std::string strip_trailing_slashes(std::string path)
{
	// The size test keeps the last character, so "///" shrinks to "/" and not to nothing.
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	return path;
}

}  // namespace

status_t make_absolute(const char* path, std::string* absolute)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (path[0] == '/') {
		absolute->assign(path);
		return B_OK;
	}
	char* cwd = getcwd(nullptr, 0);
	if (cwd == nullptr)
		return status_from_errno(errno);
	absolute->assign(cwd);
	free(cwd);
	// In the root the current directory already ends in a slash; adding another would give "//x".
	if (absolute->back() != '/')
		absolute->push_back('/');
	absolute->append(path);
	return B_OK;
}

// Keeps a stack of components: "/a/./b//../c" pushes a and b, pops b at "..", pushes c and gives
// "/a/c". A ".." with nothing to pop is dropped, so the result cannot climb above the root.
std::string normalize_lexically(const std::string& absolute)
{
	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= absolute.size()) {
		size_t end = absolute.find('/', start);
		if (end == std::string::npos)
			end = absolute.size();
		std::string part = absolute.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(std::move(part));
		}
		start = end + 1;
	}
	std::string result;
	for (const std::string& part : parts)
		result += "/" + part;
	return result.empty() ? "/" : result;
}

status_t resolve_parent(const char* path, std::string* directory, std::string* leaf)
{
	std::string absolute;
	status_t status = make_absolute(path, &absolute);
	if (status != B_OK)
		return status;
	absolute = strip_trailing_slashes(absolute);
	if (absolute == "/") {
		*directory = "/";
		leaf->clear();
		return B_OK;
	}
	std::string dirPart, leafPart;
	split_last(absolute, &dirPart, &leafPart);
	// "." and ".." are not names of entries, so the whole path is resolved and split again, which
	// requires it to exist. Without links, "/usr/lib/.." becomes "/usr", then "/" and "usr".
	if (leafPart == "." || leafPart == ".." || leafPart.empty()) {
		std::string real;
		if ((status = real_path(absolute, &real)) != B_OK)
			return status;
		if (real == "/") {
			*directory = "/";
			leaf->clear();
			return B_OK;
		}
		split_last(real, directory, leaf);
		return B_OK;
	}
	// Only the directory part is resolved: the leaf may be missing, and a link in it stays a link.
	std::string realDir;
	if ((status = real_path(dirPart, &realDir)) != B_OK)
		return status;
	struct stat st;
	// realpath accepts a plain file as the last component, so "/file/x" has to be caught here.
	if (stat(realDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return B_ENTRY_NOT_FOUND;
	*directory = std::move(realDir);
	*leaf = std::move(leafPart);
	return B_OK;
}

std::string join_path(const std::string& directory, const std::string& leaf)
{
	if (leaf.empty())
		return directory;
	if (directory == "/")
		return "/" + leaf;
	return directory + "/" + leaf;
}

status_t ref_directory_path(const entry_ref& ref, std::string* directory)
{
	if (ref.directoryPath.empty() || ref.directoryPath[0] != '/')
		return B_ENTRY_NOT_FOUND;
	if (ref.name.empty() || ref.name.find('/') != std::string::npos)
		return B_BAD_VALUE;
	// Zero in both fields means that no identity was recorded, and the path is then accepted
	// without looking at the disk.
	if (ref.device != 0 || ref.directory != 0) {
		struct stat st;
		if (stat(ref.directoryPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			return B_ENTRY_NOT_FOUND;
		// The path may exist and yet lead to a different directory, for instance after a rename;
		// device and inode together reveal that.
		if (st.st_dev != ref.device || st.st_ino != ref.directory)
			return B_ENTRY_NOT_FOUND;
	}
	*directory = ref.directoryPath;
	return B_OK;
}

}  // namespace storage_internal

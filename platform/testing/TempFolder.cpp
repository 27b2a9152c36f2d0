/*
 * Makes a uniquely named scratch folder, fills it with files, folders, links and pipes, and
 * deletes the whole tree in the destructor; a second class does the same saving and restoring for
 * an environment variable. An empty fPath marks a folder that could not be made, and the
 * destructor then leaves the disk alone.
 */
#include "testing/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace gptest {

std::string TempDirectory()
{
	const char* tmpdir = getenv("TMPDIR");
	if (tmpdir != nullptr && tmpdir[0] == '/')
		return tmpdir;
	return "/tmp";
}

TempFolder::TempFolder(const std::string& tag)
{
	std::string pattern = TempDirectory() + "/gp-" + tag + "-XXXXXX";
	// mkdtemp writes the chosen name over the six X's, so it needs a writable, terminated buffer.
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	if (mkdtemp(name.data()) == nullptr) {
		ADD_FAILURE() << "cannot make a scratch folder " << pattern << ": " << strerror(errno);
		return;
	}
	char* real = realpath(name.data(), nullptr);
	// If the path cannot be resolved, the name as made is kept, so the folder is still removed
	// later.
	fPath = real != nullptr ? real : name.data();
	free(real);
}

TempFolder::~TempFolder()
{
	if (!fPath.empty())
		RemoveTree(fPath);
}

bool TempFolder::WriteFile(const std::string& leaf, const std::string& bytes) const
{
	int fd = open((*this / leaf).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
	// close comes first in the condition so that the descriptor is released even after a failed or
	// short write.
	return close(fd) == 0 && ok;
}

bool TempFolder::MakeFolder(const std::string& leaf) const
{
	return mkdir((*this / leaf).c_str(), 0755) == 0;
}

bool TempFolder::Link(const std::string& target, const std::string& leaf) const
{
	return symlink(target.c_str(), (*this / leaf).c_str()) == 0;
}

bool TempFolder::MakeFifo(const std::string& leaf) const
{
	return mkfifo((*this / leaf).c_str(), 0644) == 0;
}

bool RemoveTree(const std::string& path)
{
	struct stat st;
	// lstat does not follow links: a symbolic link is itself unlinked, and what it points to
	// stays.
	if (lstat(path.c_str(), &st) != 0)
		return errno == ENOENT;
	if (!S_ISDIR(st.st_mode))
		return unlink(path.c_str()) == 0;
	// A test may have made the folder unreadable or unwritable to see how the code copes.
	chmod(path.c_str(), 0700);
	bool ok = true;
	if (DIR* dir = opendir(path.c_str())) {
		// The names are gathered before anything is deleted, so the listing is not changed while
		// it is read and no directory stays open during the recursion.
		std::vector<std::string> names;
		while (struct dirent* entry = readdir(dir)) {
			if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
				names.push_back(entry->d_name);
		}
		closedir(dir);
		for (const std::string& name : names)
			ok = RemoveTree(path + "/" + name) && ok;
	}
	return rmdir(path.c_str()) == 0 && ok;
}

ScopedEnv::ScopedEnv(const char* name) : fName(name)
{
	// Copied, since a later setenv may invalidate getenv's pointer. A variable that was not set
	// leaves fOld empty, and the destructor then unsets it.
	if (const char* old = getenv(name))
		fOld = old;
}

ScopedEnv::~ScopedEnv()
{
	Set(fOld);
}

void ScopedEnv::Set(const char* value) const
{
	if (value != nullptr)
		setenv(fName.c_str(), value, 1);
	else
		unsetenv(fName.c_str());
}

}  // namespace gptest

// A scratch folder under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class TempFolder {
public:
	TempFolder()
	{
		char pattern[] = "/tmp/gp-storage-XXXXXX";
		if (mkdtemp(pattern) != nullptr) {
			char* real = realpath(pattern, nullptr);
			fPath = real != nullptr ? real : pattern;
			free(real);
		}
	}
	~TempFolder()
	{
		if (!fPath.empty())
			nftw(fPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
	}
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	bool Ok() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

	bool WriteFile(const std::string& leaf, const std::string& bytes) const
	{
		int fd = open((*this / leaf).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (fd < 0)
			return false;
		bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
		close(fd);
		return ok;
	}
	bool MakeFolder(const std::string& leaf) const { return mkdir((*this / leaf).c_str(), 0755) == 0; }
	bool Link(const std::string& target, const std::string& leaf) const
	{
		return symlink(target.c_str(), (*this / leaf).c_str()) == 0;
	}
	bool MakeFifo(const std::string& leaf) const { return mkfifo((*this / leaf).c_str(), 0644) == 0; }

private:
	static int RemoveOne(const char* path, const struct stat*, int type, struct FTW*)
	{
		if (type == FTW_DP || type == FTW_DNR)
			rmdir(path);
		else
			unlink(path);
		return 0;
	}

	std::string fPath;
};

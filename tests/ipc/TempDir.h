// Test helpers: a private temporary directory removed with its contents, and an environment
// variable set for one scope.
#pragma once

#include <cstdlib>
#include <ftw.h>
#include <optional>
#include <string>
#include <unistd.h>

class TempDir {
public:
	TempDir()
	{
		char pattern[] = "/tmp/gp-test-XXXXXX";
		const char* made = mkdtemp(pattern);
		fPath = made != nullptr ? made : "";
	}
	~TempDir()
	{
		if (!fPath.empty())
			nftw(fPath.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
	}
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
	static int Remove(const char* path, const struct stat*, int, struct FTW*)
	{
		::remove(path);
		return 0;
	}
	std::string fPath;
};

// Sets (or, with nullptr, unsets) a variable and puts the old value back afterwards.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value) : fName(name)
	{
		if (const char* old = getenv(name))
			fOld = old;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedEnv()
	{
		if (fOld)
			setenv(fName.c_str(), fOld->c_str(), 1);
		else
			unsetenv(fName.c_str());
	}
	ScopedEnv(const ScopedEnv&) = delete;
	ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
	std::string fName;
	std::optional<std::string> fOld;
};

// Scratch space for tests: a private folder under the temporary directory, removed with
// everything in it when the folder object goes, and an environment variable set for a scope.
//
// The temporary directory is $TMPDIR when that names an absolute path, /tmp otherwise, so that
// a test run can be kept off a shared /tmp and every scratch folder of the run found in one
// place. Needs only the C library and GoogleTest; any test may link it.
#pragma once

#include <optional>
#include <string>

namespace gptest {

// $TMPDIR when absolute, /tmp otherwise (read at each call: tests may change it).
std::string TempDirectory();

class TempFolder {
public:
	// Makes <temporary directory>/gp-<tag>-XXXXXX, its path resolved through any symbolic
	// link; a failure to make it fails the running test, and Ok() is false.
	explicit TempFolder(const std::string& tag = "test");
	// Removes the folder and all below it, also where a test took the permissions away.
	~TempFolder();
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	bool Ok() const { return !fPath.empty(); }
	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

	// Each makes one entry inside the folder (`leaf` may hold slashes for a deeper one) and
	// returns false when it could not be made.
	bool WriteFile(const std::string& leaf, const std::string& bytes) const;
	bool MakeFolder(const std::string& leaf) const;
	bool Link(const std::string& target, const std::string& leaf) const;
	bool MakeFifo(const std::string& leaf) const;

private:
	std::string fPath;
};

// Removes a file or a folder with all below it; a missing path is no error. False when
// something stayed.
bool RemoveTree(const std::string& path);

// Sets (or, with nullptr, unsets) a variable for the life of the object, then puts back what
// was there before.
class ScopedEnv {
public:
	// Keeps the variable as it is until Set.
	explicit ScopedEnv(const char* name);
	ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { Set(value); }
	~ScopedEnv();
	// Sets the variable, or unsets it with nullptr.
	void Set(const char* value) const;
	void Set(const std::optional<std::string>& value) const { Set(value ? value->c_str() : nullptr); }
	ScopedEnv(const ScopedEnv&) = delete;
	ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
	std::string fName;
	std::optional<std::string> fOld;
};

}  // namespace gptest

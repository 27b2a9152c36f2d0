/*
 * Checks how find_directory turns a folder constant and the environment into a path. Each table
 * row sets the same four variables, asks for one folder and compares status and text; nothing is
 * created, so the named folders need not exist. The second test turns creation on and looks at the
 * result on disk. The environment is shared by the whole process, so these tests cannot run beside
 * threads that read it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "testing/TempFolder.h"

namespace {

// nullopt means the variable has no value, which is a different case from an empty one. The cache
// variable comes last with a default so that rows which do not use it can leave it out.
struct DirectoryCase {
	const char* name;
	std::optional<std::string> home, xdg, tmpdir;
	directory_which which;
	status_t status;
	const char* expected;
	std::optional<std::string> cache = std::nullopt;  // XDG_CACHE_HOME
};

TEST(FindDirectoryTest, VariablesCountOnlyWhenAbsolute)
{
	using std::nullopt;
	// An absolute XDG value wins, even without a home. An empty or relative value is passed over
	// and the folder below HOME is used: "cfg" with home "/home/u" gives "/home/u/.config". A
	// relative HOME counts as none, and then the lookup fails. The temporary folder differs by
	// falling back to "/tmp", so it never depends on HOME. The settings and cache variables do not
	// affect each other.
	const DirectoryCase cases[] = {
		{"xdg wins", "/home/u", "/cfg", nullopt, B_USER_SETTINGS_DIRECTORY, B_OK, "/cfg"},
		{"xdg folded", "/home/u", "/cfg//a/./", nullopt, B_USER_SETTINGS_DIRECTORY, B_OK, "/cfg/a"},
		{"no xdg", "/home/u", nullopt, nullopt, B_USER_SETTINGS_DIRECTORY, B_OK, "/home/u/.config"},
		{"relative xdg", "/home/u", "cfg", nullopt, B_USER_SETTINGS_DIRECTORY, B_OK, "/home/u/.config"},
		{"empty xdg", "/home/u", "", nullopt, B_USER_SETTINGS_DIRECTORY, B_OK, "/home/u/.config"},
		{"no home", nullopt, nullopt, nullopt, B_USER_SETTINGS_DIRECTORY, B_ENTRY_NOT_FOUND, nullptr},
		{"relative home", "home/u", "rel", nullopt, B_USER_SETTINGS_DIRECTORY, B_ENTRY_NOT_FOUND, nullptr},
		{"xdg without home", nullopt, "/cfg", nullopt, B_USER_SETTINGS_DIRECTORY, B_OK, "/cfg"},
		{"user", "/home/u/", nullopt, nullopt, B_USER_DIRECTORY, B_OK, "/home/u"},
		{"user without home", nullopt, "/cfg", nullopt, B_USER_DIRECTORY, B_ENTRY_NOT_FOUND, nullptr},
		{"tmpdir", nullopt, nullopt, "/scratch", B_COMMON_TEMP_DIRECTORY, B_OK, "/scratch"},
		{"no tmpdir", nullopt, nullopt, nullopt, B_COMMON_TEMP_DIRECTORY, B_OK, "/tmp"},
		{"relative tmpdir", nullopt, nullopt, "scratch", B_COMMON_TEMP_DIRECTORY, B_OK, "/tmp"},
		{"cache xdg", "/home/u", "/cfg", nullopt, B_USER_CACHE_DIRECTORY, B_OK, "/var/c", "/var/c"},
		{"no cache xdg", "/home/u", "/cfg", nullopt, B_USER_CACHE_DIRECTORY, B_OK, "/home/u/.cache"},
		{"relative cache xdg", "/home/u", nullopt, nullopt, B_USER_CACHE_DIRECTORY, B_OK,
			"/home/u/.cache", "c"},
		{"cache without home", nullopt, nullopt, nullopt, B_USER_CACHE_DIRECTORY, B_ENTRY_NOT_FOUND,
			nullptr},
		{"settings beside a cache xdg", "/home/u", nullopt, nullopt, B_USER_SETTINGS_DIRECTORY, B_OK,
			"/home/u/.config", "/var/c"},
		{"unknown", "/home/u", nullopt, nullopt, directory_which(1), B_BAD_VALUE, nullptr},
	};
	gptest::ScopedEnv home("HOME"), xdg("XDG_CONFIG_HOME"), tmpdir("TMPDIR"), cache("XDG_CACHE_HOME");
	for (const DirectoryCase& c : cases) {
		SCOPED_TRACE(c.name);
		// Setting all four for each row keeps values from the previous row, or from the caller's
		// environment, out of the result.
		home.Set(c.home);
		xdg.Set(c.xdg);
		tmpdir.Set(c.tmpdir);
		cache.Set(c.cache);
		// Starts with a path in place to show that a failed lookup clears it, so a caller cannot
		// go on with the old one.
		BPath path("/previous");
		EXPECT_EQ(find_directory(c.which, &path), c.status);
		if (c.expected == nullptr) {
			EXPECT_EQ(path.InitCheck(), B_NO_INIT);
			EXPECT_EQ(path.Path(), nullptr);
		} else {
			EXPECT_STREQ(path.Path(), c.expected);
		}
	}
}

TEST(FindDirectoryTest, CreateMakesMissingFolders)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	// Neither "a" nor "a/b" exists, so creating the folder has to make its parent as well.
	gptest::ScopedEnv xdg("XDG_CONFIG_HOME", (tmp / "a/b").c_str());
	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
	struct stat st;
	EXPECT_NE(stat(path.Path(), &st), 0);  // only named, not made
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	ASSERT_EQ(stat(path.Path(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	// The new folder is open to its owner alone.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);  // already there

	ASSERT_TRUE(tmp.WriteFile("file", ""));
	xdg.Set((tmp / "file").c_str());
	// The name is taken by a file, so the lookup fails even though something exists there, and the
	// path is cleared again.
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
	EXPECT_EQ(path.Path(), nullptr);
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "storage/FindDirectory.h"
#include "storage/Path.h"
#include "TempFolder.h"

namespace {

// Sets the three variables for one case and puts the old values back afterwards.
class Environment {
public:
	Environment() { Save("HOME"), Save("XDG_CONFIG_HOME"), Save("TMPDIR"); }
	~Environment()
	{
		for (const auto& [name, value] : fSaved)
			Set(name, value);
	}
	static void Set(const char* name, const std::optional<std::string>& value)
	{
		if (value)
			setenv(name, value->c_str(), 1);
		else
			unsetenv(name);
	}

private:
	void Save(const char* name)
	{
		const char* value = getenv(name);
		fSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
	}
	std::vector<std::pair<const char*, std::optional<std::string>>> fSaved;
};

struct DirectoryCase {
	const char* name;
	std::optional<std::string> home, xdg, tmpdir;
	directory_which which;
	status_t status;
	const char* expected;
};

TEST(FindDirectoryTest, VariablesCountOnlyWhenAbsolute)
{
	using std::nullopt;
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
		{"unknown", "/home/u", nullopt, nullopt, directory_which(1), B_BAD_VALUE, nullptr},
	};
	Environment saved;
	for (const DirectoryCase& c : cases) {
		SCOPED_TRACE(c.name);
		Environment::Set("HOME", c.home);
		Environment::Set("XDG_CONFIG_HOME", c.xdg);
		Environment::Set("TMPDIR", c.tmpdir);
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
	TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	Environment saved;
	Environment::Set("XDG_CONFIG_HOME", tmp / "a/b");
	BPath path;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
	struct stat st;
	EXPECT_NE(stat(path.Path(), &st), 0);  // only named, not made
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
	ASSERT_EQ(stat(path.Path(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);  // already there

	ASSERT_TRUE(tmp.WriteFile("file", ""));
	Environment::Set("XDG_CONFIG_HOME", tmp / "file");
	EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
	EXPECT_EQ(path.Path(), nullptr);
}

}  // namespace

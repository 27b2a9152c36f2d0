// The fallback files: which one Load reads, how they are named and replaced, and what they
// refuse to touch.
#include "PrefsFixture.h"

#include "storage/FindDirectory.h"
#include "storage/Path.h"

#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace {

class PreferenceFiles : public PrefsFixture {};

}  // namespace

TEST_F(PreferenceFiles, NothingStoredKeepsTheDefaults)
{
	status_t status = B_OK;
	EXPECT_EQ(LoadValue(nullptr, &status), -1);
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	Preference pref(nullptr);
	pref.AddInt32("value", 42);
	EXPECT_EQ(pref.Load(), B_ENTRY_NOT_FOUND);
	int32 value = 0;
	EXPECT_EQ(pref.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 42);
}

// Use writes the temporary file, which Load prefers; Save writes the permanent one and drops
// the temporary one, so that the next Load finds what was saved.
TEST_F(PreferenceFiles, TemporaryFirstUntilTheNextSave)
{
	ASSERT_EQ(Store(kPrefSave, 1), B_OK);
	EXPECT_EQ(LoadValue(), 1);
	ASSERT_EQ(Store(kPrefUse, 2), B_OK);
	EXPECT_TRUE(Exists(TemporaryFile()));
	EXPECT_EQ(LoadValue(), 2);
	ASSERT_EQ(Store(kPrefSave, 3), B_OK);
	EXPECT_FALSE(Exists(TemporaryFile()));
	EXPECT_EQ(LoadValue(), 3);

	// A save replaces the whole record: fields of the old one do not linger.
	Preference pref(nullptr);
	pref.AddInt32("other", 1);
	ASSERT_EQ(pref.Save(), B_OK);
	BMessage stored;
	ASSERT_TRUE(ReadMessage(PermanentFile(), &stored));
	EXPECT_FALSE(stored.HasInt32("value"));
	EXPECT_TRUE(stored.HasInt32("other"));
}

TEST_F(PreferenceFiles, BrokenFilesAreReportedNotMerged)
{
	ASSERT_EQ(Store(kPrefSave, 5), B_OK);
	ASSERT_EQ(Store(kPrefUse, 6), B_OK);
	WriteBytes(TemporaryFile(), "not a message");
	EXPECT_EQ(LoadValue(), 5);  // a broken temporary file sends Load on to the permanent one

	WriteBytes(PermanentFile(), "not a message either");
	status_t status = B_OK;
	EXPECT_EQ(LoadValue(nullptr, &status), -1);
	EXPECT_NE(status, B_OK);
	EXPECT_NE(status, B_ENTRY_NOT_FOUND);  // "stored but unreadable" is not "nothing stored"
}

TEST_F(PreferenceFiles, SlashesBecomeColonsInOneFolder)
{
	gptest::ScopedEnv user("USER", "us/er");
	ASSERT_EQ(Store(kPrefSave, 8, "a/b"), B_OK);
	EXPECT_TRUE(Exists(PermanentFile("pref0:us:er:a:b")));
	EXPECT_EQ(LoadValue("a/b"), 8);
	EXPECT_EQ(LoadValue("a:b"), 8);  // the same file, as the name rule makes it
}

TEST_F(PreferenceFiles, NamesTooLongForTheirBufferFailCleanly)
{
	std::string longId(250, 'i');  // "pref0:tester:" + 250 characters > 255
	for (uint32 how : {kPrefSave, kPrefUse})
		EXPECT_EQ(Store(how, 1, longId.c_str()), B_NAME_TOO_LONG);
	status_t status = B_OK;
	LoadValue(longId.c_str(), &status);
	EXPECT_EQ(status, B_NAME_TOO_LONG);

	// A settings directory so deep that the full path passes 1023 characters.
	std::string deep = fConfig.Path();
	for (int i = 0; i < 9; i++) {
		deep += "/" + std::string(110, 'd');
		ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
	}
	gptest::ScopedEnv config("XDG_CONFIG_HOME", deep.c_str());
	EXPECT_EQ(Store(kPrefSave, 1, std::string(200, 'x').c_str()), B_NAME_TOO_LONG);
	Preference pref(nullptr);
	pref.AddInt32("value", 1);
	pref.PrepareTransfer();
	EXPECT_EQ(pref.GetPrefsPathName(true), nullptr);
	EXPECT_NE(pref.GetPrefsPathName(false), nullptr);
	pref.FinishTransfer();
}

// Without a usable base directory every call fails, and nothing lands in the working
// directory or at the root.
TEST_F(PreferenceFiles, NoBaseDirectoryMeansFailureNotStrayFiles)
{
	gptest::TempFolder cwd;
	char previous[4096];
	ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
	ASSERT_EQ(chdir(cwd.Path().c_str()), 0);
	{
		gptest::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
		gptest::ScopedEnv home("HOME", nullptr);
		gptest::ScopedEnv tmp("TMPDIR", "relative/tmp");
		EXPECT_NE(Store(kPrefSave, 1), B_OK);
		EXPECT_NE(Store(kPrefUse, 1), B_OK);
		status_t status = B_OK;
		LoadValue(nullptr, &status);
		EXPECT_NE(status, B_OK);
	}
	EXPECT_EQ(chdir(previous), 0);
	EXPECT_FALSE(Exists(cwd / "relative"));
	EXPECT_FALSE(Exists("/PrefServer"));
}

// A relative $XDG_CONFIG_HOME names no base directory: the settings files go where the kit's
// settings folder is, ~/.config, and nothing lands in the working directory.
TEST_F(PreferenceFiles, RelativeConfigHomeIsIgnoredAsTheKitIgnoresIt)
{
	gptest::TempFolder cwd, home;
	char previous[4096];
	ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
	ASSERT_EQ(chdir(cwd.Path().c_str()), 0);
	{
		gptest::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
		gptest::ScopedEnv homeEnv("HOME", home.Path().c_str());
		BPath kit;
		ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &kit), B_OK);
		EXPECT_EQ(std::string(kit.Path()), home / ".config");
		EXPECT_EQ(Store(kPrefSave, 7), B_OK);
		EXPECT_TRUE(Exists(home / ".config/PrefServer/pref0:tester:(none)"));
		EXPECT_EQ(LoadValue(), 7);
	}
	EXPECT_EQ(chdir(previous), 0);
	EXPECT_FALSE(Exists(cwd / "relative"));
}

// The shared folder is made sticky and open to all; a link planted in its place is refused.
TEST_F(PreferenceFiles, SharedFolderIsStickyAndNeverALink)
{
	ASSERT_EQ(Store(kPrefUse, 1), B_OK);
	struct stat st;
	ASSERT_EQ(lstat(TempFolder().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 01777u);

	gptest::TempFolder other;
	gptest::ScopedEnv tmp("TMPDIR", other.Path().c_str());
	gptest::TempFolder target;
	ASSERT_EQ(symlink(target.Path().c_str(), (other / "PrefServer").c_str()), 0);
	EXPECT_NE(Store(kPrefUse, 2), B_OK);
	EXPECT_FALSE(Exists(target / "pref0:tester:(none)"));
}

// A link planted where the temporary file goes is not followed, neither to write nor to read.
TEST_F(PreferenceFiles, LinkAtTheTemporaryFileIsNotFollowed)
{
	ASSERT_EQ(Store(kPrefUse, 1), B_OK);  // makes the shared folder
	ASSERT_EQ(unlink(TemporaryFile().c_str()), 0);
	gptest::TempFolder outside;
	std::string victim = outside / "victim";
	WriteBytes(victim, "precious");
	ASSERT_EQ(symlink(victim.c_str(), TemporaryFile().c_str()), 0);

	Store(kPrefUse, 2);
	EXPECT_EQ(ReadBytes(victim), "precious");

	// A link to a readable record elsewhere is not read either.
	ASSERT_EQ(Store(kPrefSave, 3), B_OK);
	std::string elsewhere = outside / "record";
	ASSERT_EQ(rename(PermanentFile().c_str(), elsewhere.c_str()), 0);
	ASSERT_EQ(Store(kPrefSave, 4), B_OK);
	unlink(TemporaryFile().c_str());
	ASSERT_EQ(symlink(elsewhere.c_str(), TemporaryFile().c_str()), 0);
	EXPECT_EQ(LoadValue(), 4);
}

// A settings file that is a link (a dotfile kept elsewhere) has its target replaced.
TEST_F(PreferenceFiles, LinkedPermanentFileKeepsItsLink)
{
	ASSERT_EQ(Store(kPrefSave, 1), B_OK);
	gptest::TempFolder dotfiles;
	std::string target = dotfiles / "glimmerpix.prefs";
	ASSERT_EQ(rename(PermanentFile().c_str(), target.c_str()), 0);
	ASSERT_EQ(chmod(target.c_str(), 0640), 0);
	ASSERT_EQ(symlink(target.c_str(), PermanentFile().c_str()), 0);

	ASSERT_EQ(Store(kPrefSave, 2), B_OK);
	struct stat st;
	ASSERT_EQ(lstat(PermanentFile().c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0640u);
	EXPECT_EQ(LoadValue(), 2);
	BMessage stored;
	ASSERT_TRUE(ReadMessage(target, &stored));
	int32 value = 0;
	EXPECT_EQ(stored.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 2);
}

// Writing never leaves a half-written file: the old content stays until the new one is whole,
// and no scratch file is left behind.
TEST_F(PreferenceFiles, ReplacementLeavesNoScratchFiles)
{
	for (int32 i = 0; i < 3; i++) {
		ASSERT_EQ(Store(kPrefSave, i), B_OK);
		ASSERT_EQ(Store(kPrefUse, i), B_OK);
	}
	for (const std::string& folder : {SettingsFolder(), TempFolder()}) {
		std::vector<std::string> names;
		DIR* dir = opendir(folder.c_str());
		ASSERT_NE(dir, nullptr);
		while (dirent* entry = readdir(dir)) {
			if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
				names.push_back(entry->d_name);
		}
		closedir(dir);
		EXPECT_EQ(names, std::vector<std::string>{"pref0:tester:(none)"}) << folder;
	}
	EXPECT_EQ(LoadValue(), 2);
}

// Saves killed midway leave their new files behind; the next save in that folder removes those
// that have stood for a minute, and leaves a fresh one (a save under way), links and files
// that are not ours.
TEST_F(PreferenceFiles, StaleScratchFilesOfKilledSavesAreRemoved)
{
	ASSERT_EQ(Store(kPrefUse, 0), B_OK);  // makes both folders
	ASSERT_EQ(Store(kPrefSave, 0), B_OK);
	for (const std::string& folder : {SettingsFolder(), TempFolder()}) {
		SCOPED_TRACE(folder);
		struct Leftover {
			std::string name;
			bool old, link, kept;
		};
		const Leftover leftovers[] = {
			{".pref-AbC123", true, false, false},
			{".pref-xyz789", true, false, false},
			{".pref-fresh1", false, false, true},
			{".pref-link01", true, true, true},
			{".prefs-older", true, false, true},  // not a name of ours
		};
		for (const Leftover& l : leftovers) {
			std::string path = folder + "/" + l.name;
			if (l.link)
				ASSERT_EQ(symlink("/nonexistent", path.c_str()), 0);
			else
				WriteBytes(path, "half");
			if (l.old) {
				timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
				ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
			}
		}
		ASSERT_EQ(Store(folder == SettingsFolder() ? kPrefSave : kPrefUse, 1), B_OK);
		for (const Leftover& l : leftovers)
			EXPECT_EQ(Exists(folder + "/" + l.name), l.kept) << l.name;
	}
}

// Run as root the test can plant another user's files: they are neither read nor replaced.
TEST_F(PreferenceFiles, OtherUsersFilesInTheSharedFolderAreSkipped)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "skipped: needs root to act as another user";
	ASSERT_EQ(Store(kPrefSave, 1), B_OK);
	ASSERT_EQ(Store(kPrefUse, 2), B_OK);
	ASSERT_EQ(chown(TemporaryFile().c_str(), 65534, 65534), 0);
	EXPECT_EQ(LoadValue(), 1);
	EXPECT_EQ(Store(kPrefUse, 3), B_NOT_ALLOWED);
	ASSERT_EQ(Store(kPrefSave, 4), B_OK);
	EXPECT_TRUE(Exists(TemporaryFile()));  // not removed: it is not ours

	// A shared folder of someone else's without the sticky bit is refused.
	gptest::TempFolder other;
	gptest::ScopedEnv tmp("TMPDIR", other.Path().c_str());
	ASSERT_EQ(mkdir((other / "PrefServer").c_str(), 0777), 0);
	ASSERT_EQ(chown((other / "PrefServer").c_str(), 65534, 65534), 0);
	EXPECT_NE(Store(kPrefUse, 5), B_OK);
}

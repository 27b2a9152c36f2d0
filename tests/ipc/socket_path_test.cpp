/*
 * Checks how a program's signature becomes a socket file name and which directory that socket goes
 * in. Most cases point the environment at temporary folders, call the path functions and then look
 * at the disk with lstat, which reports a link itself and not its target. The directory is tried
 * first under the runtime directory, then under a shared place, and last in the user's cache.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ipc/SocketPath.h"
#include "testing/TempFolder.h"

using namespace ipc;

// Letters are lowered, and a slash, space, newline or percent sign becomes % and two hex digits,
// so "a b" gives "a%20b". Dots stay, which is harmless once no slash is left to make "../" a step
// upwards.
TEST(SocketPath, SignatureBecomesOneSafeFileName)
{
	struct Case {
		const char* signature;
		const char* expected;  // nullptr: only checked to be one plain file name
	};
	const Case cases[] = {
		{"application/x-brisvel-prefserver", "application%2fx-brisvel-prefserver.sock"},
		{"Application/X-Brisvel-PrefServer", "application%2fx-brisvel-prefserver.sock"},
		{"../../etc/passwd", "..%2f..%2fetc%2fpasswd.sock"},
		{"a b\n%", "a%20b%0a%25.sock"},
		{"application/x-a-very-long-signature-that-goes-on-and-on-and-on-and-on-and-on", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.signature);
		std::string name = SocketNameFor(c.signature);
		if (c.expected != nullptr) {
			EXPECT_EQ(name, c.expected);
		}
		EXPECT_EQ(name.find('/'), std::string::npos);
		EXPECT_LE(name.size(), 70u);
	}
	// Each of these has 70 characters, 72 once the slash is escaped and 77 with ".sock", so both
	// must be shortened to meet the limit of 70. Shortening must keep them apart, or two programs
	// would share one socket.
	EXPECT_NE(SocketNameFor("application/x-long-signature-number-one-that-is-longer-than-sixty-four"),
		SocketNameFor("application/x-long-signature-number-two-that-is-longer-than-sixty-four"));
}

TEST(SocketPath, PrivateDirectoryUnderTheRuntimeDirectory)
{
	gptest::TempFolder runtime;
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
	std::string dir;
	ASSERT_EQ(SocketDirectory(&dir), B_OK);
	EXPECT_EQ(dir, runtime.Path() + "/glimmerpix");
	struct stat st;
	ASSERT_EQ(lstat(dir.c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	// One of ours left open to others is closed again.
	chmod(dir.c_str(), 0777);
	ASSERT_EQ(SocketDirectory(&dir), B_OK);
	ASSERT_EQ(lstat(dir.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	std::string path;
	ASSERT_EQ(SocketPathFor("application/x-test", &path), B_OK);
	EXPECT_EQ(path, dir + "/application%2fx-test.sock");
	// An empty signature names no program, so it is an error and gets no path.
	EXPECT_EQ(SocketPathFor("", &path), B_BAD_VALUE);
}

TEST(SocketPath, LinkPlantedAsTheDirectoryIsRefused)
{
	gptest::TempFolder runtime;
	gptest::TempFolder elsewhere;
	// The link leads to a real directory of this same user, so a check that followed it would find
	// nothing wrong. Only looking at the link itself can refuse it.
	ASSERT_EQ(symlink(elsewhere.Path().c_str(), (runtime.Path() + "/glimmerpix").c_str()), 0);
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
	std::string dir;
	EXPECT_EQ(SocketDirectory(&dir), B_PERMISSION_DENIED);
}

TEST(SocketPath, RelativeRuntimeDirectoryFallsBackToTmp)
{
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", "relative/run");
	std::string dir;
	ASSERT_EQ(SocketDirectory(&dir), B_OK);
	// The effective user id is part of the name because users share /tmp.
	EXPECT_EQ(dir, "/tmp/glimmerpix-" + std::to_string(geteuid()));
}

// Another user who makes /tmp/glimmerpix-<uid> first (a directory or a link of theirs) does not
// switch off single launch: a private directory in the user's own cache serves instead.
TEST(SocketPath, SquattedSharedDirectoryGivesWayToAPrivateOne)
{
	gptest::TempFolder shared, cache, elsewhere;
	gptest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", nullptr);
	gptest::ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.Path().c_str());
	// The squat must have exactly the name the function will try, or the fallback would not be
	// reached.
	std::string squatted = shared.Path() + "/glimmerpix-" + std::to_string(geteuid());
	struct Squat {
		const char* what;
		bool (*make)(const std::string& at, const std::string& elsewhere);
	};
	const Squat squats[] = {
		{"a link", [](const std::string& at, const std::string& to) { return symlink(to.c_str(), at.c_str()) == 0; }},
		{"a file", [](const std::string& at, const std::string&) { return close(creat(at.c_str(), 0600)) == 0; }},
		{"another user's directory", [](const std::string& at, const std::string&) {
			 return geteuid() == 0 && mkdir(at.c_str(), 0777) == 0 && chown(at.c_str(), 65534, 65534) == 0;
		 }},
	};
	for (const Squat& squat : squats) {
		SCOPED_TRACE(squat.what);
		// A maker can fail halfway, with the directory made but not handed over, so the path is
		// cleared before the next one uses it.
		if (!squat.make(squatted, elsewhere.Path())) {
			remove(squatted.c_str());
			continue;  // another user's directory needs root to be made
		}
		std::string dir;
		ASSERT_EQ(SocketDirectoryUnder(shared.Path(), &dir), B_OK);
		// From the second round on this directory already exists, and must be accepted again.
		EXPECT_EQ(dir, cache.Path() + "/glimmerpix");
		struct stat st;
		ASSERT_EQ(lstat(dir.c_str(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode));
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		ASSERT_EQ(lstat(squatted.c_str(), &st), 0);  // left as it was
		// All squats use the same path, and the check after the loop needs it free.
		remove(squatted.c_str());
	}
	// Unsquatted, the shared place is used again.
	std::string dir;
	ASSERT_EQ(SocketDirectoryUnder(shared.Path(), &dir), B_OK);
	EXPECT_EQ(dir, squatted);
}

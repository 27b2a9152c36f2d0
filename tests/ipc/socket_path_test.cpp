#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ipc/SocketPath.h"
#include "testing/TempFolder.h"

using namespace ipc;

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
	EXPECT_EQ(SocketPathFor("", &path), B_BAD_VALUE);
}

TEST(SocketPath, LinkPlantedAsTheDirectoryIsRefused)
{
	gptest::TempFolder runtime;
	gptest::TempFolder elsewhere;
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
	EXPECT_EQ(dir, "/tmp/glimmerpix-" + std::to_string(geteuid()));
}

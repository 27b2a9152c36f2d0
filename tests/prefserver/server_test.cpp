// The preference store through a real preference server.
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <climits>

#include "app/Roster.h"
#include "ipc/IpcConnection.h"
#include "ipc/SocketPath.h"
#include "PrefsFixture.h"
#include "ServerProcess.h"

namespace {

// Runs the preference store's transfers against a real server process and checks both what a
// client gets back and what lands in the database. SetUp starts the server, and Start returns true
// only after the readiness byte has arrived, so the first transfer needs no retry. The fixture's
// tests store through Store, a Preference or a hand-made frame and load through LoadValue or Load,
// while StoredRecords reads the SQLite file without asking the server. Tests outside the fixture
// bring their own folders and start the server with other arguments or through the roster, if they
// need one.
class PrefServerTest : public PrefsFixture {
protected:
	// A fatal failure here keeps gtest from running the test body, so no test goes on without a
	// server.
	void SetUp() override { ASSERT_TRUE(fServer.Start()); }

	// The records as the server's database holds them: (user, identifier) and the message.
	struct Record {
		std::string user, prefid;
		BMessage data;
	};
	// Opens the file read-only, so a missing database gives an empty list instead of being
	// created. Callers check the size before they index, and the ORDER BY makes those positions
	// predictable.
	std::vector<Record> StoredRecords()
	{
		std::vector<Record> records;
		sqlite3* db = nullptr;
		std::string path = SettingsFolder() + "/prefs.sqlite";
		if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
			sqlite3_stmt* select = nullptr;
			sqlite3_prepare_v2(db, "SELECT user, prefid, data FROM prefs ORDER BY user, prefid", -1, &select, nullptr);
			while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
				Record record;
				// SQLite's column pointers hold only until the next step, so the text is copied
				// into the record at once.
				record.user = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
				record.prefid = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
				record.data.Unflatten(static_cast<const char*>(sqlite3_column_blob(select, 2)),
					size_t(sqlite3_column_bytes(select, 2)));
				records.push_back(std::move(record));
			}
			sqlite3_finalize(select);
		}
		// sqlite3_open_v2 usually hands out a handle even when it fails, so the close stands
		// outside the branch.
		sqlite3_close(db);
		return records;
	}

	// As a member of the derived class it is destroyed, and a server still running killed, before
	// the base fixture is torn down.
	ServerProcess fServer;
};

}  // namespace

TEST_F(PrefServerTest, SaveUseAndLoadGoThroughTheServer)
{
	ASSERT_EQ(Store(kPrefSave, 1), B_OK);
	EXPECT_EQ(LoadValue(), 1);
	ASSERT_EQ(Store(kPrefUse, 2), B_OK);
	// The saved 1 is still there, but the settings for the time being win over it.
	EXPECT_EQ(LoadValue(), 2);
	ASSERT_EQ(Store(kPrefSave, 3), B_OK);
	EXPECT_EQ(LoadValue(), 3);  // the save dropped the settings for the time being
	// The loads above would give the same values from files; the absence of both files shows that
	// the server kept the settings.
	EXPECT_FALSE(Exists(PermanentFile()));
	EXPECT_FALSE(Exists(TemporaryFile()));

	// The record is this uid's, named by the user, and holds the settings alone.
	std::vector<Record> records = StoredRecords();
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].user, std::to_string(geteuid()) + ":tester");
	EXPECT_EQ(records[0].prefid, "");
	EXPECT_EQ(records[0].data.CountNames(B_ANY_TYPE), 1);
	int32 value = 0;
	EXPECT_EQ(records[0].data.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 3);
}

TEST_F(PrefServerTest, MergeAndTransferFieldsAsWithFiles)
{
	Preference stored(nullptr);
	stored.AddInt32("value", 4);
	stored.AddInt32("value", 5);
	stored.AddString("kind", "text");
	ASSERT_EQ(stored.Save(), B_OK);

	Preference pref(nullptr);
	pref.AddInt32("value", 0);
	pref.AddInt32("kind", 1);
	pref.AddBool("kept", true);
	ASSERT_EQ(pref.Load(), B_OK);
	int32 second = 0, kind = 0;
	// The object had a single "value", so index 1 can only have been appended from the stored
	// record.
	EXPECT_EQ(pref.FindInt32("value", 1, &second), B_OK);
	EXPECT_EQ(second, 5);
	// The stored "kind" is a string, so it neither replaces the int32 nor joins it.
	EXPECT_EQ(pref.FindInt32("kind", &kind), B_OK);
	EXPECT_EQ(kind, 1);
	EXPECT_TRUE(pref.HasBool("kept"));
	EXPECT_FALSE(pref.HasString(kPrefUserField));
	EXPECT_EQ(pref.what, kPrefLoad);

	// Nothing stored under another name: the server answers, the defaults stay.
	status_t status = B_ERROR;
	EXPECT_EQ(LoadValue("unknown", &status), 0);
	EXPECT_EQ(status, B_OK);
}

TEST_F(PrefServerTest, RecordsKeptApartByUserAndIdentifier)
{
	{
		gptest::ScopedEnv user("USER", "ann");
		ASSERT_EQ(Store(kPrefSave, 1), B_OK);
		ASSERT_EQ(Store(kPrefSave, 2, "viewer"), B_OK);
	}
	{
		gptest::ScopedEnv user("USER", nullptr);
		ASSERT_EQ(Store(kPrefSave, 3), B_OK);
	}
	gptest::ScopedEnv user("USER", "ann");
	EXPECT_EQ(LoadValue(), 1);
	EXPECT_EQ(LoadValue("viewer"), 2);
	// Hides the "ann" set just above, which stays in scope; the two are undone in reverse order.
	gptest::ScopedEnv nobody("USER", nullptr);
	EXPECT_EQ(LoadValue(), 3);
	std::vector<Record> records = StoredRecords();
	ASSERT_EQ(records.size(), 3u);
	// '<' sorts before 'a', so the record saved without $USER comes first. Ann's two follow, the
	// one with the empty identifier ahead of "id:viewer" at index 2.
	EXPECT_EQ(records[0].user, std::to_string(geteuid()) + ":<Mr.X>");
	EXPECT_EQ(records[2].prefid, "id:viewer");
}

TEST_F(PrefServerTest, SecondServerEndsAtOnce)
{
	ServerProcess second;
	// The process is spawned but ends without writing its byte, so Start reads end of file and
	// returns false. The pid is kept, which lets Wait collect the exit code.
	EXPECT_FALSE(second.Start());
	EXPECT_EQ(second.Wait(), 0);
	EXPECT_TRUE(be_roster->IsRunning(Preference::servername));
	ASSERT_EQ(Store(kPrefSave, 9), B_OK);
	EXPECT_EQ(LoadValue(), 9);
}

// A server killed while it stores a record leaves the old record or the new one, whole.
TEST_F(PrefServerTest, KilledMidSaveLeavesOneWholeRecord)
{
	constexpr int kFields = 20;
	// All twenty fields get the same number, so a record mixed from two saves would show as fields
	// that differ from f0.
	auto record = [](int32 value) {
		Preference pref(nullptr);
		for (int i = 0; i < kFields; i++)
			pref.AddInt32(("f" + std::to_string(i)).c_str(), value);
		return pref.Save();
	};
	ASSERT_EQ(record(1), B_OK);

	// Built by hand because Save would wait for the reply, and the kill has to come before that.
	BMessage request(kPrefSave);
	request.AddString(kPrefUserField, "tester");
	for (int i = 0; i < kFields; i++)
		request.AddInt32(("f" + std::to_string(i)).c_str(), 2);
	// As large as a request may be, so that the store takes a while.
	constexpr size_t kPadding = 1000 * 1000;
	request.AddData("padding", B_RAW_TYPE, std::string(kPadding, 'p').data(), kPadding);
	std::vector<char> bytes(size_t(request.FlattenedSize()));
	ASSERT_EQ(request.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	std::string path;
	ASSERT_EQ(ipc::SocketPathFor(Preference::servername, &path), B_OK);
	ipc::IpcConnection connection;
	ASSERT_EQ(connection.Connect(path, 1000000), B_OK);
	ASSERT_EQ(connection.SendFrame(ipc::kFrameRequest, bytes.data(), bytes.size(), 5000000), B_OK);
	// No reply was read, so the kill may fall before, during or after the store; that is why both
	// 1 and 2 are accepted below.
	fServer.Kill(SIGKILL);
	EXPECT_EQ(fServer.Wait(), 128 + SIGKILL);

	// The killed server could not clean up, so this start also has to cope with what it left in
	// the folders.
	ServerProcess restarted;
	ASSERT_TRUE(restarted.Start());
	Preference loaded(nullptr);
	ASSERT_EQ(loaded.Load(), B_OK);
	int32 first = 0;
	ASSERT_EQ(loaded.FindInt32("f0", &first), B_OK);
	EXPECT_TRUE(first == 1 || first == 2) << first;
	for (int i = 1; i < kFields; i++) {
		int32 value = 0;
		EXPECT_EQ(loaded.FindInt32(("f" + std::to_string(i)).c_str(), &value), B_OK);
		EXPECT_EQ(value, first) << i;
	}
}

TEST_F(PrefServerTest, MalformedRequestClosesOnlyItsConnection)
{
	std::string path;
	ASSERT_EQ(ipc::SocketPathFor(Preference::servername, &path), B_OK);
	ipc::IpcConnection bad;
	ASSERT_EQ(bad.Connect(path, 1000000), B_OK);
	ipc::IpcConnection idle;
	ASSERT_EQ(idle.Connect(path, 1000000), B_OK);
	// The frame is well formed, but its seven bytes are no flattened message.
	ASSERT_EQ(bad.SendFrame(ipc::kFrameRequest, "garbage", 7, 1000000), B_OK);
	ipc::Frame frame;
	EXPECT_EQ(bad.ReceiveFrame(&frame, 5000000), B_BUSTED_PIPE);

	ASSERT_EQ(Store(kPrefSave, 6), B_OK);
	EXPECT_EQ(LoadValue(), 6);
	EXPECT_EQ(idle.ReceiveFrame(&frame, 0), B_TIMED_OUT);  // still open, untouched
}

TEST(PrefServerAlone, EndsByItselfWhenIdle)
{
	// Declared before the server, so the folders and variables outlast it.
	gptest::TempFolder config, runtime;
	gptest::ScopedEnv configEnv("XDG_CONFIG_HOME", config.Path().c_str());
	gptest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path().c_str());
	ServerProcess server;
	ASSERT_TRUE(server.Start({"--idle-exit", "1"}));
	// 0 means it exited by itself; an end by signal would give 128 plus the signal's number.
	EXPECT_EQ(server.Wait(), 0);
	EXPECT_FALSE(be_roster->IsRunning(Preference::servername));
}

TEST(PrefServerAlone, RosterFindsTheProgramForItsSignature)
{
	gptest::TempFolder empty;
	std::string path;
	// The search has to go on past a folder without the program, and the mixed capitals must not
	// matter.
	EXPECT_TRUE(BRoster::FindProgram("Application/X-Brisvel-PrefServer", {empty.Path(), GP_BINARY_DIR}, &path));
	EXPECT_EQ(path, std::string(GP_BINARY_DIR) + "/prefserver");
	EXPECT_FALSE(BRoster::FindProgram("application/x-unknown", {GP_BINARY_DIR}, &path));
	EXPECT_FALSE(BRoster::FindProgram(Preference::servername, {empty.Path()}, &path));
}

// What Preference does when no server runs: the roster starts one and returns once it listens,
// so that the very first transfer already goes to it.
TEST(PrefServerAlone, LaunchedServerServesAtOnce)
{
	gptest::TempFolder config, runtime;
	gptest::ScopedEnv configEnv("XDG_CONFIG_HOME", config.Path().c_str());
	gptest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path().c_str());
	gptest::ScopedEnv user("USER", "tester");
	// A descriptor the launcher holds open without close-on-exec stays the launcher's.
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	team_id team = -1;
	ASSERT_EQ(BRoster::LaunchExecutable(Preference::servername, std::string(GP_BINARY_DIR) + "/prefserver", &team), B_OK);
	EXPECT_GT(team, 0);
	struct stat ends;
	ASSERT_EQ(fstat(pipeEnds[1], &ends), 0);
	// Linux shows a pipe descriptor as "pipe:[inode]", and both ends share the inode: for inode
	// 4711 the one string "pipe:[4711]" matches either end.
	std::string ours = "pipe:[" + std::to_string(ends.st_ino) + "]";
	std::string folder = "/proc/" + std::to_string(team) + "/fd";
	if (DIR* fds = opendir(folder.c_str())) {
		while (dirent* fd = readdir(fds)) {
			char target[PATH_MAX] = {};
			std::string link = folder + "/" + fd->d_name;
			// readlink adds no terminator, hence the zeroed buffer and the size less one. It fails
			// on "." and "..", which are no links, and so skips them.
			if (readlink(link.c_str(), target, sizeof(target) - 1) > 0) {
				EXPECT_NE(ours, target) << "the server holds the launcher's pipe as " << fd->d_name;
			}
		}
		closedir(fds);
	}
	close(pipeEnds[0]);
	close(pipeEnds[1]);
	// Nor the launcher's standard input and output: a pipe reading the viewer's output would
	// otherwise end only when the server does.
	for (const char* fd : {"0", "1"}) {
		char target[PATH_MAX] = {};
		EXPECT_GT(readlink((folder + "/" + fd).c_str(), target, sizeof(target) - 1), 0);
		EXPECT_STREQ(target, "/dev/null") << "descriptor " << fd;
	}
	EXPECT_TRUE(be_roster->IsRunning(Preference::servername));
	EXPECT_EQ(be_roster->Launch(Preference::servername), B_ALREADY_RUNNING);

	Preference pref(nullptr);
	pref.AddInt32("value", 5);
	ASSERT_EQ(pref.Save(), B_OK);
	EXPECT_NE(access((config / "PrefServer/pref0:tester:(none)").c_str(), F_OK), 0);  // the server took it
	// No ServerProcess owns this server, so the test has to end it.
	kill(team, SIGTERM);
}

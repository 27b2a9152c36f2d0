// The real preference server against local processes that misbehave: a client that never reads,
// floods of records, connections and pending bytes, a process out of descriptors, a frozen
// server, a settings folder that cannot be written.
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "ipc/Deadline.h"
#include "ipc/IpcConnection.h"
#include "ipc/SocketPath.h"
#include "PrefsFixture.h"
#include "ServerProcess.h"

namespace {

constexpr bigtime_t kSecond = 1000000;

// A flattened request as a program would send it, with `padding` bytes of settings.
std::vector<char> Request(uint32 what, const char* id, size_t padding)
{
	BMessage request(what);
	request.AddString(kPrefUserField, "tester");
	if (id != nullptr)
		request.AddString(kPrefIdField, id);
	if (padding > 0)
		request.AddData("padding", B_RAW_TYPE, std::string(padding, 'p').data(), ssize_t(padding));
	std::vector<char> bytes(size_t(request.FlattenedSize()));
	request.Flatten(bytes.data(), ssize_t(bytes.size()));
	return bytes;
}

status_t ConnectToServer(ipc::IpcConnection* connection)
{
	std::string path;
	status_t status = ipc::SocketPathFor(Preference::servername, &path);
	return status == B_OK ? connection->Connect(path, kSecond) : status;
}

// A field of /proc/<pid>/status, in kB ("VmRSS", "FDSize" ...); -1 when absent.
long StatusField(pid_t pid, const std::string& name)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line)) {
		if (line.compare(0, name.size() + 1, name + ":") == 0)
			return std::stol(line.substr(name.size() + 1));
	}
	return -1;
}

// CPU time the process has used, in clock ticks (user + system).
long CpuTicks(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::istringstream fields(all.substr(all.rfind(')') + 2));
	std::string field;
	long utime = 0, stime = 0;
	for (int i = 3; fields >> field; i++) {
		if (i == 14)
			utime = std::stol(field);
		if (i == 15) {
			stime = std::stol(field);
			break;
		}
	}
	return utime + stime;
}

// Writes all of `bytes` to a connection's socket, waiting for room at most 5 s.
bool SendRaw(int fd, const void* data, size_t size)
{
	const char* bytes = static_cast<const char*>(data);
	bigtime_t deadline = ipc::DeadlineAfter(5 * kSecond);
	while (size > 0 && ipc::PollWaitUntil(deadline) > 0) {
		ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n > 0) {
			bytes += n;
			size -= size_t(n);
		} else if (n < 0 && errno == EAGAIN) {
			pollfd p = {fd, POLLOUT, 0};
			poll(&p, 1, 100);
		} else {
			return false;
		}
	}
	return size == 0;
}

class ServerAbuse : public PrefsFixture {
protected:
	// Loads "value" as soon as the server serves again after an abuse ended: the peers it held
	// are let go as it notices them, which may take a turn or two of its loop. -1 when it does not
	// serve within five seconds.
	static int32 LoadValueOnceServed()
	{
		bigtime_t deadline = ipc::DeadlineAfter(5 * kSecond);
		for (;;) {
			int32 value = LoadValue();
			if (value != -1 || ipc::PollWaitUntil(deadline) <= 0)
				return value;
			usleep(50 * 1000);
		}
	}

	// Freed memory under the address sanitizer waits in a quarantine of 256 MiB before it is
	// reused, which would hide what the server keeps from what it has let go.
	gptest::ScopedEnv fAsan{"ASAN_OPTIONS", "quarantine_size_mb=4:detect_leaks=0"};
	ServerProcess fServer;
};

}  // namespace

// A stopped server takes the request into its socket and never answers: Save gives up after
// its time limit and the settings go to the permanent file, so a program's quit is not held.
TEST_F(ServerAbuse, FrozenServerHoldsSaveOnlyBrieflyAndTheFilesKeepTheSettings)
{
	ASSERT_TRUE(fServer.Start());
	fServer.Kill(SIGSTOP);
	bigtime_t start = ipc::MonotonicNow();
	EXPECT_EQ(Store(kPrefSave, 7), B_OK);
	bigtime_t took = ipc::MonotonicNow() - start;
	RecordProperty("save_with_frozen_server_ms", int(took / 1000));
	EXPECT_LT(took, 5 * kSecond);
	BMessage saved;
	ASSERT_TRUE(ReadMessage(PermanentFile(), &saved));
	int32 value = 0;
	EXPECT_EQ(saved.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 7);
	fServer.Kill(SIGCONT);
}

// One client sends requests whose large replies it never reads; everybody else is still
// answered at once, and the silent client is let go.
TEST_F(ServerAbuse, ClientThatNeverReadsSilencesNobody)
{
	ASSERT_TRUE(fServer.Start());
	{
		Preference big(nullptr);
		big.AddInt32("value", 3);
		big.AddData("padding", B_RAW_TYPE, std::string(500000, 'b').data(), 500000);
		ASSERT_EQ(big.Save(), B_OK);
	}
	ipc::IpcConnection silent;
	ASSERT_EQ(ConnectToServer(&silent), B_OK);
	std::vector<char> load = Request(kPrefLoad, nullptr, 0);
	for (int i = 0; i < 200; i++) {
		if (silent.SendFrame(ipc::kFrameRequest, load.data(), load.size(), 0) != B_OK)
			break;
	}
	for (int i = 0; i < 3; i++) {
		status_t status = B_ERROR;
		EXPECT_EQ(LoadValue(nullptr, &status), 3) << i;
		EXPECT_EQ(status, B_OK) << i;
	}
	// Dropped once its replies have stood untaken for the stall time (the hang-up shows
	// whatever still waits unread).
	pollfd hangUp = {silent.Fd(), POLLRDHUP, 0};
	ASSERT_EQ(poll(&hangUp, 1, 15000), 1);
	EXPECT_NE(hangUp.revents & (POLLHUP | POLLRDHUP), 0);
}

// The three floods: records kept for the time being under distinct names, connections held
// open, and frames promised and left half sent. The server's resident memory grows by less
// than its stated limits (some 50 MiB) and its descriptors stay capped.
TEST_F(ServerAbuse, MemoryStaysBoundedUnderFloods)
{
	ASSERT_TRUE(fServer.Start());
	ASSERT_EQ(Store(kPrefSave, 1), B_OK);
	long before = StatusField(fServer.Pid(), "VmRSS");
	ASSERT_GT(before, 0);

	{
		ipc::IpcConnection flood;
		ASSERT_EQ(ConnectToServer(&flood), B_OK);
		for (int i = 0; i < 300; i++) {
			std::vector<char> use = Request(kPrefUse, ("flood" + std::to_string(i)).c_str(), 900 * 1024);
			ASSERT_EQ(flood.SendFrame(ipc::kFrameMessage, use.data(), use.size(), 5 * kSecond), B_OK) << i;
		}
		EXPECT_EQ(LoadValue(), 1);  // the flood has been handled: requests are served in turn
	}

	std::vector<ipc::IpcConnection> held(300);
	for (ipc::IpcConnection& connection : held)
		ConnectToServer(&connection);
	// Frames promised in full and sent in part: 40 peers, 8 MiB each.
	std::vector<ipc::IpcConnection> partial(40);
	std::string part(8 << 20, 'x');
	for (ipc::IpcConnection& connection : partial) {
		if (ConnectToServer(&connection) != B_OK)
			continue;
		uint8 header[ipc::kFrameHeaderSize];
		ipc::EncodeFrameHeader(ipc::kFrameRequest, ipc::kMaxFramePayload, header);
		if (SendRaw(connection.Fd(), header, sizeof(header)))
			SendRaw(connection.Fd(), part.data(), part.size());
	}
	long during = StatusField(fServer.Pid(), "VmRSS");
	std::string fds = "/proc/" + std::to_string(fServer.Pid()) + "/fd";
	long open = 0;
	if (DIR* dir = opendir(fds.c_str())) {
		while (readdir(dir) != nullptr)
			open++;
		closedir(dir);
	}
	RecordProperty("rss_growth_kB", int(during - before));
	RecordProperty("descriptors", int(open));
	EXPECT_LT(during - before, 64 * 1024) << "kB: " << before << " before, " << during << " during";
	EXPECT_LT(open, 32 + 16);
	held.clear();
	partial.clear();
	EXPECT_EQ(LoadValueOnceServed(), 1);
}

// With every descriptor in use the server takes waiting connections and closes them instead of
// spinning on a listener that stays readable; once descriptors are free again it serves.
TEST_F(ServerAbuse, RunningOutOfDescriptorsDoesNotSpin)
{
	if (access("/usr/bin/prlimit", X_OK) != 0)
		GTEST_SKIP() << "skipped: prlimit is not installed";
	fServer.RunThrough({"/usr/bin/prlimit", "--nofile=16:16", "--"});
	ASSERT_TRUE(fServer.Start());
	ASSERT_EQ(Store(kPrefSave, 4), B_OK);
	std::vector<ipc::IpcConnection> held(40);
	for (ipc::IpcConnection& connection : held)
		ConnectToServer(&connection);
	long start = CpuTicks(fServer.Pid());
	usleep(1000000);
	long used = CpuTicks(fServer.Pid()) - start;
	RecordProperty("cpu_ticks_in_a_second", int(used));
	EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "ticks of CPU in one second";
	held.clear();
	EXPECT_EQ(LoadValueOnceServed(), 4);
}

namespace {

// Makes `folder` read-only for the server: by its mode for a user, by a read-only bind mount
// in a mount namespace of the server's own for root (whom modes do not stop). False when
// neither can be done here.
bool MakeReadOnlyForServer(ServerProcess& server, const std::string& folder)
{
	if (geteuid() != 0)
		return chmod(folder.c_str(), 0500) == 0;
	if (access("/usr/bin/unshare", X_OK) != 0)
		return false;
	server.RunThrough({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
		"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"",
		"sh", folder});
	return true;
}

}  // namespace

// Settings in a folder that cannot be written still load through the server; saving fails
// with one line that names the folder.
TEST_F(ServerAbuse, ReadOnlySettingsFolderStillLoads)
{
	ASSERT_TRUE(fServer.Start());
	ASSERT_EQ(Store(kPrefSave, 5), B_OK);
	fServer.Kill(SIGTERM);
	ASSERT_EQ(fServer.Wait(), 0);

	ServerProcess readOnly;
	std::string errors = fTmp / "server-errors";
	readOnly.ErrorsTo(errors);
	if (!MakeReadOnlyForServer(readOnly, SettingsFolder()))
		GTEST_SKIP() << "skipped: cannot make a read-only folder here";
	if (!readOnly.Start()) {
		std::string said = ReadBytes(errors);
		if (said.find("mount") != std::string::npos)
			GTEST_SKIP() << "skipped: no read-only bind mount here: " << said;
		FAIL() << "the server did not start: " << said;
	}
	status_t status = B_ERROR;
	EXPECT_EQ(LoadValue(nullptr, &status), 5);
	EXPECT_EQ(status, B_OK);
	EXPECT_NE(Store(kPrefSave, 6), B_OK);
	EXPECT_EQ(LoadValue(), 5);
	std::string said = ReadBytes(errors);
	EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
	EXPECT_NE(said.find(SettingsFolder()), std::string::npos) << said;
	chmod(SettingsFolder().c_str(), 0700);
}

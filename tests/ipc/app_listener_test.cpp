// An application reached from another process: requests and replies, a start handing over its
// arguments, and the signals that end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/Application.h"
#include "app/AppListener.h"
#include "app/Message.h"
#include "app/RemoteMessaging.h"
#include "ipc/IpcConnection.h"
#include "ipc/SocketPath.h"
#include "support/AppDefs.h"
#include "testing/TempFolder.h"

namespace {

const char* const kSignature = "application/x-gp-listener-test";
constexpr bigtime_t kSecond = 1000000;

class ListenedApp : public BApplication {
public:
	ListenedApp() : BApplication(kSignature) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == FourCC("ping")) {
			BMessage pong(FourCC("pong"));
			std::string text;
			message->FindString("text", &text);
			pong.AddString("echo", text);
			message->SendReply(&pong);
			return;
		}
		if (message->what == FourCC("mute"))
			return;  // handled, never answered
		BApplication::MessageReceived(message);
	}

	void ArgvReceived(int32 argc, char** argv) override
	{
		for (int32 i = 0; i < argc; i++)
			fArguments.push_back(argv[i]);
		if (fQuitAfterArguments)
			PostMessage(B_QUIT_REQUESTED);
	}

	bool QuitRequested() override
	{
		fQuitAsked = true;
		return BApplication::QuitRequested();
	}

	std::vector<std::string> fArguments;
	bool fQuitAsked = false;
	bool fQuitAfterArguments = false;
};

// Talks to the application the way another process would: through its socket.
void ActAsAnotherProcess(status_t* pingStatus, std::string* echo, uint32* muteReply)
{
	status_t status;
	std::shared_ptr<BMessengerRemote> target = ipc::ResolveRemoteTarget(kSignature, &status);
	if (!target) {
		*pingStatus = status;
		return;
	}
	BMessage ping(FourCC("ping"));
	ping.AddString("text", "hello");
	BMessage reply;
	*pingStatus = target->SendMessage(&ping, &reply, kSecond, 5 * kSecond);
	reply.FindString("echo", echo);
	BMessage mute(FourCC("mute"));
	BMessage none;
	if (target->SendMessage(&mute, &none, kSecond, 5 * kSecond) == B_OK)
		*muteReply = none.what;
	gp_hand_over_launch(kSignature, {"glimmerpix", "pics/a.png", "/abs/b.png"}, "/start/dir", nullptr);
}

}  // namespace

TEST(AppListener, RequestsRepliesAndHandOver)
{
	gptest::TempFolder runtime;
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
	ListenedApp app;
	app.fQuitAfterArguments = true;
	const char* self[] = {"test"};
	BApplication::SetLaunchArguments(1, self);
	ASSERT_EQ(gp_claim_signature(kSignature), B_OK);
	ASSERT_EQ(gp_claim_signature(kSignature), B_OK);  // claiming again is harmless
	ASSERT_EQ(gp_start_application_listener(&app), B_OK);

	status_t pingStatus = B_ERROR;
	std::string echo;
	uint32 muteReply = 0;
	std::thread other(ActAsAnotherProcess, &pingStatus, &echo, &muteReply);
	app.Run();
	other.join();
	gp_stop_application_listener();

	EXPECT_EQ(pingStatus, B_OK);
	EXPECT_EQ(echo, "hello");
	EXPECT_EQ(muteReply, uint32(B_NO_REPLY));
	EXPECT_EQ(app.fArguments,
		(std::vector<std::string>{"glimmerpix", "/start/dir/pics/a.png", "/abs/b.png"}));

	// Stopped, the signature is free again and nobody answers under it.
	status_t status = B_OK;
	EXPECT_EQ(ipc::ResolveRemoteTarget(kSignature, &status), nullptr);
	EXPECT_EQ(status, B_NAME_NOT_FOUND);
}

namespace {

class SignalledApp : public ListenedApp {
public:
	void ReadyToRun() override { kill(getpid(), SIGTERM); }
};

}  // namespace

TEST(AppListener, TerminationSignalEndsTheRunAsQuitDoes)
{
	ASSERT_EQ(gp_install_quit_signals(), B_OK);
	SignalledApp app;
	app.Run();
	gp_remove_quit_signals();
	EXPECT_TRUE(app.fQuitAsked);
}

TEST(AppListenerDeathTest, SecondSignalEndsTheProcessAtOnce)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			gp_install_quit_signals();
			raise(SIGINT);  // nobody to quit: the orderly end never comes
			raise(SIGINT);
			_exit(0);
		},
		::testing::ExitedWithCode(128 + SIGINT), "");
}

// A second start, from another folder, hands its relative path to the running instance as an
// absolute one and ends at once.
TEST(AppListener, SecondStartHandsItsArgumentsOver)
{
	gptest::TempFolder runtime, startDir;
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
	ListenedApp app;
	ASSERT_EQ(gp_claim_signature(kSignature), B_OK);
	ASSERT_EQ(gp_start_application_listener(&app), B_OK);

	std::string helper = std::string(GP_BINARY_DIR) + "/tests/single_launch_helper";
	pid_t pid = fork();
	if (pid == 0) {
		if (chdir(startDir.Path().c_str()) == 0)
			execl(helper.c_str(), helper.c_str(), "pics/a.png", static_cast<char*>(nullptr));
		_exit(127);
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

	// Ended with 0, the helper has handed its arguments to the socket; they arrive in time.
	const char* self[] = {"test"};
	BApplication::SetLaunchArguments(1, self);
	app.fQuitAfterArguments = true;
	app.Run();
	gp_stop_application_listener();
	EXPECT_EQ(app.fArguments, (std::vector<std::string>{helper, startDir / "pics/a.png"}));
}

namespace {

// Runs the single-launch helper from `dir` with one relative path; its exit code, and what it
// wrote on standard error in `errors`.
pid_t StartHelper(const std::string& dir, int errorPipe)
{
	std::string helper = std::string(GP_BINARY_DIR) + "/tests/single_launch_helper";
	pid_t pid = fork();
	if (pid == 0) {
		dup2(errorPipe, STDERR_FILENO);
		if (chdir(dir.c_str()) == 0)
			execl(helper.c_str(), helper.c_str(), "pics/a.png", static_cast<char*>(nullptr));
		_exit(127);
	}
	return pid;
}

int ExitCode(pid_t pid)
{
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(int fd)
{
	std::string text;
	char buffer[512];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof(buffer))) > 0)
		text.append(buffer, size_t(n));
	return text;
}

// Holds the signature's lock as an instance does from its first moment, without its socket.
int HoldLock(const std::string& socketPath)
{
	int fd = open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

}  // namespace

// A start that meets an instance still starting (it holds the lock, its socket is not there
// yet) tries again and hands its path over once the socket listens.
TEST(AppListener, StartMeetingAnInstanceThatIsStillStartingHandsOverLater)
{
	gptest::TempFolder runtime, startDir;
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
	std::string path;
	ASSERT_EQ(ipc::SocketPathFor(kSignature, &path), B_OK);
	int lock = HoldLock(path);
	ASSERT_GE(lock, 0);
	int errors[2];
	ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
	pid_t pid = StartHelper(startDir.Path(), errors[1]);
	close(errors[1]);
	usleep(300000);  // the helper finds the lock taken and nobody listening, and waits

	int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	ASSERT_EQ(listen(listener, 8), 0);
	ipc::Frame frame;
	BMessage argv;
	// The first connections may be the helper's probes; the hand-over is the one with a frame.
	for (int i = 0; i < 4 && argv.what != B_ARGV_RECEIVED; i++) {
		pollfd p = {listener, POLLIN, 0};
		if (poll(&p, 1, 5000) != 1)
			break;
		ipc::IpcConnection connection(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
		if (connection.ReceiveFrame(&frame, 2 * kSecond) == B_OK)
			argv.Unflatten(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
	}
	EXPECT_EQ(ExitCode(pid), 0) << ReadAll(errors[0]);
	EXPECT_EQ(argv.what, uint32(B_ARGV_RECEIVED));
	std::string handed;
	EXPECT_EQ(argv.FindString("argv", 1, &handed), B_OK);
	EXPECT_EQ(handed, startDir / "pics/a.png");
	close(listener);
	close(lock);
	close(errors[0]);
}

// An instance that never listens: the start gives up after its time limit, says why in one
// line and fails, instead of ending silently or becoming a second instance.
TEST(AppListener, StartThatCanNeitherHandOverNorClaimSaysWhyAndFails)
{
	gptest::TempFolder runtime, startDir;
	gptest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().c_str());
	std::string path;
	ASSERT_EQ(ipc::SocketPathFor(kSignature, &path), B_OK);
	int lock = HoldLock(path);
	ASSERT_GE(lock, 0);
	int errors[2];
	ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
	pid_t pid = StartHelper(startDir.Path(), errors[1]);
	close(errors[1]);
	EXPECT_EQ(ExitCode(pid), 1);
	std::string said = ReadAll(errors[0]);
	EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
	EXPECT_NE(said.find("single_launch_helper: "), std::string::npos) << said;
	close(lock);
	close(errors[0]);
}

// An application reached from another process: requests and replies, a start handing over its
// arguments, and the signals that end it.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/Application.h"
#include "app/AppListener.h"
#include "app/Message.h"
#include "app/RemoteMessaging.h"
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

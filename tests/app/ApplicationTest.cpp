// The application: launch messages and their order, quitting with windows, the display and the
// about box, messengers by signature.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Messenger.h"
#include "app/MessengerRemote.h"
#include "display/Display.h"
#include "support/AppDefs.h"
#include "testing/TempFolder.h"

namespace {

// MessengerBySignature looks this up in other letter case, so a change here must be repeated
// there.
constexpr const char* kSignature = "application/x-vnd.test-app";

// Tests compare this with a value read beforehand, so counts left by an earlier test do no harm.
std::atomic<int> gAboutBoxes{0};

// This test program stands in for the window kit's about box.
void CountAboutBox() { gAboutBoxes++; }

// Tells whether the display exists: the launch test finds none before the application is
// constructed, one from then on, and none again as soon as Run returns.
bool DisplayRuns() { return display::Display::Get() != nullptr; }

// Records every hook and message, in order, and quits on 'done'.
class RecordingApp : public BApplication {
public:
	RecordingApp() : BApplication(kSignature) {}
	// Like the other launch hooks, this one records its call and then posts a code to the
	// application itself. The code joins the back of the queue, so its place in `events` shows
	// what was already waiting when the hook ran.
	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string entry = "argv";
		for (int32 i = 0; i < argc; i++)
			entry += std::string(" ") + argv[i];
		events.push_back(entry);
		PostMessage(FourCC("fArg"));
	}
	void RefsReceived(BMessage* message) override
	{
		entry_ref ref;
		int32 count = 0;
		while (message->FindRef("refs", count, &ref) == B_OK)
			count++;
		events.push_back("refs " + std::to_string(count));
		PostMessage(FourCC("fRef"));
	}
	void ReadyToRun() override
	{
		events.push_back("ready");
		PostMessage(FourCC("fRdy"));
	}
	void MessageReceived(BMessage* message) override
	{
		// Quitting goes through the queue, not straight to the end: codes the hooks posted behind
		// 'done' are still recorded before the quit request is reached.
		if (message->what == FourCC("done")) {
			PostMessage(B_QUIT_REQUESTED);
			return;
		}
		// Unpacks the code from its highest byte down, so 'fArg' is recorded as the text "fArg";
		// the closing 0 ends the string.
		char code[5] = {char(message->what >> 24), char(message->what >> 16), char(message->what >> 8),
			char(message->what), 0};
		events.push_back(code);
		BApplication::MessageReceived(message);
	}
	std::vector<std::string> events;
};

// A looper the application treats as a window.
class FakeWindow : public BLooper {
public:
	// The promise is fulfilled in the destructor, so a test can wait for the deletion, which may
	// happen on another thread. It must outlive the window, which holds only a pointer to it.
	FakeWindow(bool agrees, std::promise<void>* gone) : BLooper("fake window"), fAgrees(agrees), fGone(gone) {}
	~FakeWindow() override { fGone->set_value(); }
	bool QuitRequested() override
	{
		asked++;
		return fAgrees.load();
	}
	bool IsWindowLooper() const override { return true; }
	// Atomic, as the test changes the answer while the window's own thread may be running.
	std::atomic<bool> fAgrees;
	std::atomic<int> asked{0};
	std::promise<void>* fGone;
};

// Must be called before the application is constructed. The launch arguments are static state, so
// each test sets its own, even when it needs no more than a program name.
void SetArguments(std::vector<const char*> arguments)
{
	BApplication::SetLaunchArguments(int32(arguments.size()), arguments.data());
}

}  // namespace

TEST(Application, LaunchHooksComeFirstAndInOrder)
{
	SetArguments({"viewer", "/tmp/a picture.png"});
	BMessage refs(B_REFS_RECEIVED);
	entry_ref one(1, 2, "one.png", "/tmp"), two(1, 2, "two.png", "/tmp");
	refs.AddRef("refs", &one);
	refs.AddRef("refs", &two);
	BApplication::AddLaunchRefs(refs);

	ASSERT_FALSE(DisplayRuns());
	auto* app = new RecordingApp;
	EXPECT_EQ(be_app, app);
	EXPECT_TRUE(DisplayRuns());
	app->PostMessage(FourCC("pre "));  // posted before Run: after the launch messages
	app->PostMessage(FourCC("done"));
	app->Run();
	// The display ends with Run, not with the application object, which is deleted further down.
	EXPECT_FALSE(DisplayRuns());

	// "pre " and 'done' were queued before Run, yet the three launch hooks precede them. The
	// hooks' own codes come last, in the order the hooks ran.
	std::vector<std::string> expected = {
		"argv viewer /tmp/a picture.png", "refs 2", "ready", "pre ", "fArg", "fRef", "fRdy"};
	EXPECT_EQ(app->events, expected);
	delete app;
	EXPECT_EQ(be_app, nullptr);
	EXPECT_FALSE(DisplayRuns());
}

// The file managers' launch form: the paths after "--refs" arrive as entries, in order, and
// the launch has no arguments. An entry that does not exist travels as a received one would;
// a path in a folder that does not exist names no entry and is left out.
TEST(Application, RefsLaunchFormDeliversEntriesInsteadOfArguments)
{
	gptest::TempFolder folder("refs-launch");
	ASSERT_TRUE(folder.WriteFile("-dash.png", "") && folder.WriteFile("b.png", ""));
	std::string picture = folder / "-dash.png", other = folder / "b.png";
	std::string missing = folder / "missing.png", nowhere = folder / "no-folder/x.png";
	SetArguments({"viewer", "--refs", picture.c_str(), missing.c_str(), nowhere.c_str(), other.c_str()});

	class RefsApp : public RecordingApp {
	public:
		// Notes the names first, then lets the base class count the same entries and post its
		// code.
		void RefsReceived(BMessage* message) override
		{
			entry_ref ref;
			for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
				names.push_back(ref.name);
			RecordingApp::RefsReceived(message);
		}
		std::vector<std::string> names;
	};
	auto* app = new RefsApp;
	app->PostMessage(FourCC("done"));
	app->Run();
	// Four paths go in and three entries come out. With no "argv" entry there is no 'fArg' either.
	std::vector<std::string> expected = {"refs 3", "ready", "fRef", "fRdy"};
	EXPECT_EQ(app->events, expected);
	EXPECT_EQ(app->names, (std::vector<std::string>{"-dash.png", "missing.png", "b.png"}));
	delete app;
}

TEST(Application, WithoutArgumentsOnlyReadyToRunAndLaterLaunchMessages)
{
	SetArguments({"viewer"});
	auto* app = new RecordingApp;
	// A later start's arguments and refs arrive as messages and reach the same hooks.
	BMessage argv(B_ARGV_RECEIVED);
	argv.AddInt32("argc", 99);  // a wrong count must not make the hook read past the strings
	argv.AddString("argv", "viewer");
	argv.AddString("argv", "second");
	app->PostMessage(&argv);
	BMessage refs(B_REFS_RECEIVED);
	entry_ref ref(1, 2, "x.png", "/tmp");
	refs.AddRef("refs", &ref);
	app->PostMessage(&refs);
	app->PostMessage(B_ABOUT_REQUESTED);
	app->PostMessage(FourCC("done"));
	// The message is only queued so far; Run handles it, so setting the presenter here is early
	// enough. It is taken away after Run so that it does not stay set for later tests.
	int aboutBefore = gAboutBoxes;
	BApplication::SetAboutBoxPresenter(&CountAboutBox);
	app->Run();
	BApplication::SetAboutBoxPresenter(nullptr);
	// ReadyToRun runs before the queued messages, but its 'fRdy' lands behind them. The argument
	// and refs hooks run later, so their codes follow 'fRdy'.
	std::vector<std::string> expected = {"ready", "argv viewer second", "refs 1", "fRdy", "fArg", "fRef"};
	EXPECT_EQ(app->events, expected);
	EXPECT_EQ(gAboutBoxes, aboutBefore + 1);
	delete app;
}

TEST(Application, QuitAsksEveryWindowAndStopsAtARefusal)
{
	SetArguments({"viewer"});
	auto* app = new RecordingApp;
	std::promise<void> goneAgreeing, goneRefusing, goneHidden;
	auto* agreeing = new FakeWindow(true, &goneAgreeing);
	auto* refusing = new FakeWindow(false, &goneRefusing);
	auto* hidden = new FakeWindow(true, &goneHidden);  // never shown: no thread of its own
	agreeing->Run();
	refusing->Run();
	std::promise<void> goneOther;
	// Only window loopers may be asked about quitting. This one fails the test if it is asked.
	class Other : public BLooper {
	public:
		explicit Other(std::promise<void>* gone) : BLooper("not a window"), fGone(gone) {}
		~Other() override { fGone->set_value(); }
		bool QuitRequested() override { ADD_FAILURE() << "a looper that is no window was asked"; return false; }
		std::promise<void>* fGone;
	};
	auto* other = new Other(&goneOther);
	other->Run();
	// The hidden window counts although it never ran; `other` does not.
	EXPECT_EQ(app->CountWindows(), 3);

	// The first quit is refused by one window; the second, once it agrees, ends Run.
	class Quitter : public BHandler {
	public:
		Quitter(FakeWindow* refusing) : BHandler("quitter"), fRefusing(refusing) {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what != FourCC("try2"))
				return;
			EXPECT_TRUE(be_app->IsLocked());
			// 'try2' was queued behind the first quit request, so that attempt is over by now: the
			// refusing window was asked once and Run went on. Only then does it change its answer
			// and request the second quit.
			EXPECT_EQ(fRefusing->asked.load(), 1);
			fRefusing->fAgrees = true;
			be_app->PostMessage(B_QUIT_REQUESTED);
		}
		FakeWindow* fRefusing;
	} quitter(refusing);
	app->AddHandler(&quitter);
	app->PostMessage(B_QUIT_REQUESTED);
	app->PostMessage(FourCC("try2"), &quitter);
	app->Run();

	// Waiting for all three destructors comes before the liveness checks, and keeps the promises
	// on this stack alive until the windows have used them.
	goneAgreeing.get_future().wait();
	goneRefusing.get_future().wait();
	goneHidden.get_future().wait();
	EXPECT_FALSE(BLooper::IsLive(hidden));
	EXPECT_EQ(app->CountWindows(), 0);
	EXPECT_TRUE(BLooper::IsLive(other));
	// Quit is called directly, with the lock held. Posting B_QUIT_REQUESTED would ask
	// QuitRequested and fail the test.
	other->Lock();
	other->BLooper::Quit();
	goneOther.get_future().wait();
	// The handler lives on this stack, so it leaves the application before either is destroyed.
	app->RemoveHandler(&quitter);
	delete app;
}

namespace {

// Plays a target in another team: it delivers nothing, but notes what it was sent and answers at
// once with 'rmte'.
class FakeRemote : public BMessengerRemote {
public:
	bool IsValid() const override { return true; }
	team_id Team() const override { return 4242; }
	status_t SendMessage(const BMessage* message, BHandler*, bigtime_t) override
	{
		sent = message->what;
		return B_OK;
	}
	status_t SendMessage(const BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
		bigtime_t replyTimeout) override
	{
		sent = message->what;
		timeouts = {deliveryTimeout, replyTimeout};
		reply->what = FourCC("rmte");
		return B_OK;
	}
	uint32 sent = 0;
	std::pair<bigtime_t, bigtime_t> timeouts;
};

}  // namespace

TEST(Application, MessengerBySignature)
{
	SetArguments({"viewer"});
	auto* app = new RecordingApp;
	status_t status = B_ERROR;
	BMessenger mine("Application/X-Vnd.Test-App", -1, &status);  // signatures ignore case
	EXPECT_EQ(status, B_OK);
	EXPECT_TRUE(mine.IsValid());
	EXPECT_TRUE(mine.IsTargetLocal());
	EXPECT_TRUE(be_app_messenger.IsValid());
	BLooper* looper = nullptr;
	EXPECT_EQ(mine.Target(&looper), app);
	EXPECT_EQ(looper, app);

	// With no resolver set, a signature other than this application's own finds nobody.
	BMessenger elsewhere("application/x-vnd.someone-else", -1, &status);
	EXPECT_FALSE(elsewhere.IsValid());
	EXPECT_NE(status, B_OK);

	auto remote = std::make_shared<FakeRemote>();
	std::string asked;
	// The resolver captures locals by reference, so it is removed right after the one lookup that
	// needs it. The messenger made meanwhile keeps working through the remote it was given.
	BMessenger::SetRemoteResolver([&](const char* signature, team_id, status_t* result) {
		asked = signature;
		*result = B_OK;
		return std::static_pointer_cast<BMessengerRemote>(remote);
	});
	BMessenger server("application/x-vnd.someone-else", -1, &status);
	BMessenger::SetRemoteResolver({});
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(asked, "application/x-vnd.someone-else");
	EXPECT_TRUE(server.IsValid());
	EXPECT_FALSE(server.IsTargetLocal());
	EXPECT_EQ(server.Team(), 4242);
	BMessage request(FourCC("load")), reply;
	// The reply code and the noted timeouts together show that the call went through the remote
	// with its arguments intact.
	EXPECT_EQ(server.SendMessage(&request, &reply, 3000000, 3000000), B_OK);
	EXPECT_EQ(remote->sent, FourCC("load"));
	EXPECT_EQ(remote->timeouts, std::make_pair(bigtime_t(3000000), bigtime_t(3000000)));
	EXPECT_EQ(reply.what, FourCC("rmte"));

	app->PostMessage(FourCC("done"));
	app->Run();
	EXPECT_FALSE(mine.IsValid());  // the loop has ended
	delete app;
	EXPECT_FALSE(be_app_messenger.IsValid());
}

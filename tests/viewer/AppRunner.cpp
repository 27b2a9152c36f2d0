/*
 * Runs the viewer's application on a second thread while the test thread drives it with messages.
 * Two promises join the threads: one is kept when the launch hooks have run, which the constructor
 * awaits, the other when the application has been deleted, which Quit awaits before joining. The
 * atomic fApp is set before Run and cleared before the deletion.
 */
#include "AppRunner.h"

#include <chrono>

#include <gtest/gtest.h>

#include "support/AppDefs.h"
#include "testing/Testing.h"

namespace {

// Long enough for the slowest sanitizer build to start; a start that takes longer is stuck, and
// the test says so instead of hanging.
constexpr auto kEndTimeout = std::chrono::seconds(20);

// Tells the test thread when the launch hooks have run.
class RunnerApp : public SlideApp {
public:
	explicit RunnerApp(std::promise<void>* started) : fStarted(started) {}
	void ReadyToRun() override
	{
		// The base class goes first, so that the waiting thread wakes only after its launch work
		// is done.
		SlideApp::ReadyToRun();
		if (fStarted != nullptr) {
			fStarted->set_value();
			// A promise can be kept only once; a second set_value would throw.
			fStarted = nullptr;
		}
	}

private:
	std::promise<void>* fStarted;
};

}  // namespace

AppRunner::AppRunner(const std::vector<std::string>& argv) : fArgv(argv)
{
	std::promise<void> started;
	std::future<void> ready = started.get_future();
	std::promise<void> ended;
	fEnded = ended.get_future();
	// `ended` is kept after Main returns, so it covers the deletion as well as Run.
	fThread = std::thread([this, s = std::move(started), e = std::move(ended)]() mutable {
		Main(std::move(s));
		e.set_value();
	});
	if (ready.wait_for(kEndTimeout) != std::future_status::ready)
		ADD_FAILURE() << "the application did not start";
	fMessenger = BMessenger(fApp.load());
	gptest::settle();
}

AppRunner::~AppRunner()
{
	Quit();
}

void AppRunner::Main(std::promise<void> started)
{
	// These pointers borrow from the strings in fArgv, which must stay unchanged meanwhile.
	std::vector<const char*> argv;
	for (const std::string& arg : fArgv)
		argv.push_back(arg.c_str());
	BApplication::SetLaunchArguments(int32(argv.size()), argv.data());
	SlideApp* app = new RunnerApp(&started);
	fApp = app;
	app->Run();
	fApp = nullptr;
	delete app;
}

void AppRunner::Post(uint32 command) const
{
	BMessage message(command);
	Post(&message);
}

void AppRunner::Post(BMessage* message) const
{
	EXPECT_EQ(fMessenger.SendMessage(message), B_OK);
}

bool AppRunner::HasEnded()
{
	// A wait of zero seconds only polls.
	return fEnded.valid() && fEnded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool AppRunner::WaitForEnd()
{
	return fEnded.valid() && fEnded.wait_for(kEndTimeout) == std::future_status::ready;
}

bool AppRunner::Quit()
{
	if (fJoined)
		return true;
	if (!HasEnded())
		(void)fMessenger.SendMessage(B_QUIT_REQUESTED);  // fails harmlessly once it has gone
	bool ended = fEnded.wait_for(kEndTimeout) == std::future_status::ready;
	if (!ended) {
		ADD_FAILURE() << "the application did not quit";
		// Joining would hang, and destroying a thread still joinable would terminate the whole
		// test program.
		fThread.detach();
	} else
		fThread.join();
	fJoined = true;
	return ended;
}

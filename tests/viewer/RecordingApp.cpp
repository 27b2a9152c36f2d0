#include "RecordingApp.h"

#include <chrono>

#include <gtest/gtest.h>

#include "support/AppDefs.h"
#include "testing/Testing.h"

namespace {
// A start that takes longer is stuck, and the test says so instead of hanging.
constexpr auto kStartTimeout = std::chrono::seconds(20);
}  // namespace

RecordingApp::RecordingApp(std::promise<void>* started)
	: BApplication("application/x.vnd.glimmerpix-viewer-test"), fStarted(started)
{
}

RecordingApp* RecordingApp::Start()
{
	std::promise<void> started;
	std::future<void> ready = started.get_future();
	std::promise<RecordingApp*> made;
	std::future<RecordingApp*> app = made.get_future();
	std::thread loop([&made, &started] {
		const char* argv[] = {"viewer-test"};
		BApplication::SetLaunchArguments(1, argv);
		RecordingApp* self = new RecordingApp(&started);
		made.set_value(self);
		self->Run();
	});
	RecordingApp* self = app.get();
	if (ready.wait_for(kStartTimeout) != std::future_status::ready)
		ADD_FAILURE() << "the application did not start";
	self->fThread = std::move(loop);
	return self;
}

void RecordingApp::Stop(RecordingApp* app)
{
	app->Quit();  // from another thread: waits until the loop has ended
	if (app->fThread.joinable())
		app->fThread.join();
	delete app;
}

void RecordingApp::ReadyToRun()
{
	BApplication::ReadyToRun();
	if (fStarted != nullptr) {
		fStarted->set_value();
		fStarted = nullptr;
	}
}

void RecordingApp::DispatchMessage(BMessage* message, BHandler* handler)
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fReceived.push_back(*message);
	}
	// The about box is a window of its own; the tests only want to know it was asked for.
	if (message->what == B_ABOUT_REQUESTED)
		return;
	BApplication::DispatchMessage(message, handler);
}

std::vector<BMessage> RecordingApp::Take(uint32 what)
{
	std::lock_guard<std::mutex> hold(fLock);
	std::vector<BMessage> taken, kept;
	for (BMessage& message : fReceived)
		(what == 0 || message.what == what ? taken : kept).push_back(message);
	fReceived.swap(kept);
	return taken;
}

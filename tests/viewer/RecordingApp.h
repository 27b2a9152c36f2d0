// An application that keeps a copy of every message it receives, run on a thread of its own,
// for the tests of the window and the picture view, which post to be_app.
#pragma once

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Application.h"

class RecordingApp : public BApplication {
public:
	// Builds the application and runs its loop until the destructor.
	static RecordingApp* Start();
	// Quits the loop and deletes the application.
	static void Stop(RecordingApp* app);

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void ReadyToRun() override;

	// The messages received so far with this code (every code for 0), oldest first; they are
	// forgotten.
	std::vector<BMessage> Take(uint32 what = 0);

private:
	explicit RecordingApp(std::promise<void>* started);

	std::mutex fLock;
	std::vector<BMessage> fReceived;
	std::promise<void>* fStarted;
	std::thread fThread;
};

// The application: the looper of the main thread. One exists per process, reachable as be_app.
//
// Start-up: Run() queues the launch messages ahead of anything already posted, in this order,
// then runs the loop in the calling thread until the application quits:
//   B_ARGV_RECEIVED  -> ArgvReceived(argc, argv)   only when launched with arguments (argc > 1)
//   B_REFS_RECEIVED  -> RefsReceived(message)      only when launch refs were queued
//   B_READY_TO_RUN   -> ReadyToRun()
// so a message posted from one of these hooks is handled after all of them.
//
// The launch arguments are read from /proc/self/cmdline by a function that runs at program
// start (before main), because the application object is built without them; a test, or a
// launcher that hands over another start's arguments, replaces them with SetLaunchArguments
// before Run.
//
// Quitting: B_QUIT_REQUESTED calls QuitRequested, whose default asks every window looper in
// turn (locked, QuitRequested(), then Quit() when it agrees) and agrees when all of them quit;
// the loop then ends and Run returns. The object itself lives on until its owner deletes it.
#pragma once

#include <string>
#include <vector>

#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"

// Shows the application's about box; registered by the kit that draws it.
using about_box_presenter = void (*)();

class BApplication : public BLooper {
public:
	// Becomes be_app, makes the application reachable by other processes when the executable
	// carries its signature (AppListener.h), and starts the display (DisplayStart.h).
	explicit BApplication(const char* signature);
	// Stops the display if Run did not, and clears be_app.
	~BApplication() override;

	// Runs the loop in the calling thread; returns its id when the application has quit.
	thread_id Run() override;
	// From the loop's thread: the loop ends when the current handler returns. From another
	// thread: asks the loop to end and waits until it has (or, before Run, makes Run return
	// once the launch messages are handled). Never deletes the application.
	void Quit() override;
	// Asks every window looper to quit; false as soon as one refuses.
	bool QuitRequested() override;

	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void ReadyToRun();
	// B_ABOUT_REQUESTED: shows the about box of the registered presenter, if any.
	virtual void AboutRequested();

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	const char* Signature() const { return fSignature.c_str(); }
	bool IsLaunching() const;  // true until ReadyToRun has returned

	// Window loopers alive now. A pointer from WindowAt is only safe to use after locking it
	// through BLooper::LockLooper(pointer).
	int32 CountWindows() const;
	BLooper* WindowAt(int32 index) const;

	// The arguments of this launch (copied). Called before Run; the default is the program's own
	// command line.
	static void SetLaunchArguments(int32 argc, const char* const* argv);
	static std::vector<std::string> LaunchArguments();
	// Queues refs to be delivered as the launch's B_REFS_RECEIVED (its "refs" fields are used);
	// several calls add up. Called before Run.
	static void AddLaunchRefs(const BMessage& refs);

	// The about box every application shows for B_ABOUT_REQUESTED; the window kit registers its
	// own with its first window. Any thread; null clears it.
	static void SetAboutBoxPresenter(about_box_presenter presenter);
	static about_box_presenter AboutBoxPresenter();

private:
	void DispatchArgv(BMessage* message);
	void QueueLaunchMessages();
	bool QuitWindows();

	std::string fSignature;
	bool fLaunching = true;
	bool fDisplayStopped = false;
};

// The application object, or NULL before it is built and after it is deleted.
extern BApplication* be_app;
// A messenger aimed at be_app; valid while be_app lives.
extern BMessenger be_app_messenger;

// Runs the viewer's application object as main does (built, run, deleted) on a thread of its
// own, so that a test can post to it, wait until everything has settled, and look at it.
#pragma once

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/Messenger.h"
#include "app/SlideApp.h"

class AppRunner {
public:
	// Starts the application with these arguments (the program's name comes first) and waits
	// until its launch hooks have run and everything has settled.
	explicit AppRunner(const std::vector<std::string>& argv = {"glimmerpix"});
	// Quits the application (if it still runs) and waits until it has been deleted.
	~AppRunner();
	AppRunner(const AppRunner&) = delete;
	AppRunner& operator=(const AppRunner&) = delete;

	// The application; lock it (Lock/Unlock, or a Locked scope) before looking inside.
	SlideApp* App() const { return fApp.load(); }
	void Post(uint32 command) const;
	void Post(BMessage* message) const;
	// Asks the application to quit and waits until main's part after Run, the deletion with its
	// saving of the settings, is done. True when Run returned.
	bool Quit();
	// True once Run has returned (the application quit itself).
	bool HasEnded();
	// Waits, within a watchdog's time, until the application has ended by itself.
	bool WaitForEnd();

private:
	void Main(std::promise<void> started);

	std::vector<std::string> fArgv;
	std::atomic<SlideApp*> fApp{nullptr};
	BMessenger fMessenger;  // safe to use after the application is gone
	std::future<void> fEnded;
	std::thread fThread;
	bool fJoined = false;
};

// Locks a looper for the length of a scope.
class Locked {
public:
	explicit Locked(BLooper* looper) : fLooper(looper), fOk(looper->Lock()) {}
	~Locked()
	{
		if (fOk)
			fLooper->Unlock();
	}
	Locked(const Locked&) = delete;
	Locked& operator=(const Locked&) = delete;
	explicit operator bool() const { return fOk; }

private:
	BLooper* fLooper;
	bool fOk;
};

#include "app/Application.h"

#include <atomic>

#include "app/AppListener.h"
#include "app/LaunchArguments.h"
#include "app/LooperCore.h"
#include "app/MessageDelivery.h"
#include "display/DisplayStart.h"
#include "support/AppDefs.h"

namespace {

// The application's looper is named after its role; its thread is the caller's (main).
constexpr const char* kLooperName = "application";

std::atomic<about_box_presenter> sAboutBoxPresenter{nullptr};

}  // namespace

BApplication::BApplication(const char* signature)
	: BLooper(kLooperName), fSignature(signature ? signature : "")
{
	be_app = this;
	be_app_messenger = BMessenger(this);
	gp_application_started(this, fSignature.c_str());
	display::StartProgramDisplay();
}

BApplication::~BApplication()
{
	gp_application_ended();
	if (!fDisplayStopped)
		display::StopProgramDisplay();
	fDisplayStopped = true;
	be_app_messenger = BMessenger();
	if (be_app == this)
		be_app = nullptr;
}

// ---- the loop --------------------------------------------------------------------------------------

thread_id BApplication::Run()
{
	{
		std::lock_guard<std::mutex> guard(fCore->mutex);
		if (fCore->running || fCore->ended)
			return B_ALREADY_RUNNING;
	}
	QueueLaunchMessages();
	RunLoopInCallingThread();
	// The loop has ended with the lock held: nothing more is taken, and what is queued is dropped.
	fCore->Close();
	fCore->ReleaseAllHeldByCaller();
	fCore->MarkLoopEnded();
	if (!fDisplayStopped)
		display::StopProgramDisplay();
	fDisplayStopped = true;
	return current_thread();
}

// Launch messages go ahead of anything posted before Run, and are queued in one go so that what
// the hooks post comes after all of them. PostAtFront puts each ahead of the last, hence the
// reverse order.
void BApplication::QueueLaunchMessages()
{
	BMessage ready(B_READY_TO_RUN);
	PostAtFront(&ready);

	BMessage refs = take_launch_refs();
	if (!refs.IsEmpty())
		PostAtFront(&refs);

	std::vector<std::string> arguments = launch_arguments();
	if (arguments.size() > 1) {
		BMessage argv(B_ARGV_RECEIVED);
		argv.AddInt32("argc", int32(arguments.size()));
		for (const std::string& argument : arguments)
			argv.AddString("argv", argument);
		PostAtFront(&argv);
	}
}

void BApplication::Quit()
{
	bool running;
	thread_id thread;
	{
		std::lock_guard<std::mutex> guard(fCore->mutex);
		running = fCore->running;
		thread = fCore->thread;
	}
	if (running && thread == current_thread()) {
		fQuitting = true;
		return;
	}
	std::shared_ptr<looper_core> core = fCore;
	core->ReleaseAllHeldByCaller();
	auto request = std::make_unique<BMessage>();
	request->fDelivery = std::make_unique<message_delivery>();
	request->fDelivery->quitLoop = true;
	if (core->Enqueue(request, 0, looper_core::Placement::kBackAlways) == B_OK && running)
		core->WaitForLoopEnd();
}

bool BApplication::QuitRequested()
{
	return QuitWindows();
}

// Each window looper is locked, asked, and quit when it agrees; the first refusal stops the
// whole quit. A window that ends meanwhile simply fails to lock.
bool BApplication::QuitWindows()
{
	for (looper_id id : LiveLoopers()) {
		std::shared_ptr<looper_core> core = registry_find(id);
		if (!core || core->looper == this)
			continue;
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			if (core->windowKnown && !core->isWindow)
				continue;
		}
		BLooper* looper = LockLooper(id);
		if (looper == nullptr)
			continue;
		if (!looper->IsWindowLooper()) {
			looper->Unlock();
			continue;
		}
		if (!looper->QuitRequested()) {
			looper->Unlock();
			return false;
		}
		looper->Quit();
	}
	return true;
}

int32 BApplication::CountWindows() const
{
	int32 count = 0;
	while (WindowAt(count) != nullptr)
		count++;
	return count;
}

BLooper* BApplication::WindowAt(int32 index) const
{
	if (index < 0)
		return nullptr;
	int32 seen = 0;
	for (looper_id id : LiveLoopers()) {
		std::shared_ptr<looper_core> core = registry_find(id);
		if (!core || core->looper == this)
			continue;
		bool window, known;
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			window = core->isWindow;
			known = core->windowKnown;
		}
		if (known && !window)
			continue;
		if (!known) {
			// A looper that never ran is asked itself, under its lock.
			BLooper* looper = LockLooper(id);
			if (looper == nullptr)
				continue;
			window = looper->IsWindowLooper();
			looper->Unlock();
		}
		if (window && seen++ == index)
			return core->looper;
	}
	return nullptr;
}

// ---- dispatching -----------------------------------------------------------------------------------

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_ARGV_RECEIVED:
			DispatchArgv(message);
			break;
		case B_REFS_RECEIVED:
			RefsReceived(message);
			break;
		case B_READY_TO_RUN:
			ReadyToRun();
			fLaunching = false;
			break;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		case B_QUIT_REQUESTED:
			if (QuitRequested())
				Quit();
			break;
		default:
			MessageReceived(message);
			break;
	}
}

// ArgvReceived gets argc from the count of "argv" strings, so that a message with a wrong
// "argc" can never make it read past the array.
void BApplication::DispatchArgv(BMessage* message)
{
	std::vector<std::string> arguments;
	const char* argument = nullptr;
	for (int32 i = 0; message->FindString("argv", i, &argument) == B_OK; i++)
		arguments.emplace_back(argument);
	if (arguments.empty())
		return;
	std::vector<char*> argv;
	for (std::string& text : arguments)
		argv.push_back(text.data());
	argv.push_back(nullptr);
	ArgvReceived(int32(arguments.size()), argv.data());
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::ArgvReceived(int32 argc, char** argv) {}

void BApplication::RefsReceived(BMessage* message) {}

void BApplication::ReadyToRun() {}

void BApplication::SetAboutBoxPresenter(about_box_presenter presenter)
{
	sAboutBoxPresenter.store(presenter);
}

about_box_presenter BApplication::AboutBoxPresenter()
{
	return sAboutBoxPresenter.load();
}

void BApplication::AboutRequested()
{
	if (about_box_presenter presenter = AboutBoxPresenter())
		presenter();
}

bool BApplication::IsLaunching() const
{
	return fLaunching;
}

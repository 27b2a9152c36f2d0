/*
 * Runs message loops: a post puts a copy in the core's queue, Loop takes it out, locks the looper,
 * finds the target by token and dispatches. The queue, lock and run state sit in a shared
 * looper_core, which the thread and the registry also hold, so they stay usable while the looper
 * is being deleted. Quit has three paths, chosen by whether the loop runs and who calls. The
 * handler list and preferred handler are guarded by the looper lock.
 */
#include "app/Looper.h"

#include <pthread.h>

#include <algorithm>
#include <thread>

#include "app/LooperCore.h"
#include "app/Message.h"
#include "app/MessageDelivery.h"
#include "app/Messenger.h"
#include "support/AppDefs.h"

namespace {

// Thread names are cut to what the system keeps (15 bytes and the NUL).
constexpr size_t kThreadNameLength = 15;

// The end of a looper's own thread. The looper is deleted with its lock held, so nobody else
// runs in it meanwhile; the registry drops it at the end of ~BLooper, so that whoever waits for
// the lock then fails, and settle_loopers waits for the whole destruction. The lock itself is
// let go afterwards, through the entry that outlives the looper.
void end_looper_thread(BLooper* looper, const std::shared_ptr<looper_core>& core)
{
	// Closing first turns new posts away and drops the queued ones. The lock is still held from
	// Loop, and no member of the looper may be used after the delete.
	core->Close();
	delete looper;
	core->ReleaseAllHeldByCaller();
	core->MarkLoopEnded();
}

}  // namespace

BLooper::BLooper(const char* name, int32 queueCapacity)
	: BHandler(name), fCore(std::make_shared<looper_core>(this, name, queueCapacity))
{
	// The looper is its own first handler, at index 0, so messages can target it by token like any
	// other.
	fHandlers.push_back(this);
	SetLooper(this);
	registry_add(fCore);
}

BLooper::~BLooper()
{
	// A looper deleted without its loop having run still has to close the queue and fail lock
	// waiters, so both steps are here too; a second Close finds an empty queue.
	fCore->Close();
	fCore->Kill();
	for (BHandler* handler : fHandlers) {
		handler->SetLooper(nullptr);
		if (handler->NextHandler() == this)
			handler->SetNextHandler(nullptr);
	}
	fHandlers.clear();
	delete fCurrentMessage;
	fCurrentMessage = nullptr;
}

// ---- the loop ----------------------------------------------------------------------------------

thread_id BLooper::Run()
{
	bool window = IsWindowLooper();
	{
		std::lock_guard<std::mutex> guard(fCore->mutex);
		if (fCore->running || fCore->ended)
			return B_ALREADY_RUNNING;
		fCore->running = true;
		fCore->windowKnown = true;
		fCore->isWindow = window;
	}
	std::shared_ptr<looper_core> core = fCore;
	std::thread([this, core] {
		std::string threadName = core->name.substr(0, kThreadNameLength);
		pthread_setname_np(pthread_self(), threadName.c_str());
		{
			std::lock_guard<std::mutex> guard(core->mutex);
			core->thread = current_thread();
			core->loopEnded.notify_all();
		}
		Loop();
		end_looper_thread(this, core);
	}).detach();
	std::unique_lock<std::mutex> lock(core->mutex);
	// The new thread signals loopEnded once it has stored its id, so Run returns a real id.
	// Everything here goes through the local core because a quick loop may already have deleted
	// the looper.
	core->loopEnded.wait(lock, [&core] { return core->thread != -1; });
	return core->thread;
}

void BLooper::RunLoopInCallingThread()
{
	{
		std::lock_guard<std::mutex> guard(fCore->mutex);
		fCore->running = true;
		fCore->windowKnown = true;
		fCore->isWindow = false;
		fCore->thread = current_thread();
	}
	Loop();
}

// Returns when the loop is to end, with the lock held.
void BLooper::Loop()
{
	for (;;) {
		// The wait for a message happens without the looper lock, so other threads can lock the
		// looper while it is idle.
		std::unique_ptr<BMessage> message = fCore->TakeNext();
		bool quitLoop = message->fDelivery && message->fDelivery->quitLoop;
		fCore->Acquire(B_INFINITE_TIMEOUT);
		if (quitLoop)
			message.reset();
		else
			DispatchOne(std::move(message));
		// Leaving here keeps the lock, which end_looper_thread needs for the delete. fQuitting is
		// set by Quit during a dispatch.
		if (quitLoop || fQuitting)
			return;
		fCore->Release();
		fCore->MarkIdle();
	}
}

void BLooper::DispatchOne(std::unique_ptr<BMessage> message)
{
	BHandler* handler = ResolveTarget(message.get());
	if (handler == nullptr) {
		// Its handler is gone: the message is dropped, and a waiting sender hears so at once.
		if (message->fDelivery)
			message->fDelivery->dropReason = B_BAD_HANDLER;
		return;
	}
	BMessage* current = message.release();
	fCurrentMessage = current;
	DispatchMessage(current, handler);
	// DetachCurrentMessage during the dispatch sets fCurrentMessage to null; its caller then owns
	// the message and it must not be deleted here.
	if (fCurrentMessage == current) {
		fCurrentMessage = nullptr;
		delete current;
	}
}

BHandler* BLooper::ResolveTarget(const BMessage* message)
{
	int32 token = message->fDelivery ? message->fDelivery->targetToken : B_NULL_TOKEN;
	// Without a token the target is chosen now, not at posting time, so a later change of
	// preferred handler applies to queued messages.
	if (token == B_NULL_TOKEN)
		return fPreferred != nullptr ? fPreferred : this;
	BHandler* handler = BHandler::HandlerForToken(token);
	// A handler moved to another looper since the post counts as gone, because this loop has not
	// taken that looper's lock.
	if (handler == nullptr || handler->Looper() != this)
		return nullptr;
	return handler;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Only a quit request aimed at the looper itself asks QuitRequested; one aimed at another
	// handler is delivered like a normal message.
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage;
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	fCurrentMessage = nullptr;
	return message;
}

// ---- quitting ----------------------------------------------------------------------------------

bool BLooper::QuitRequested()
{
	return true;
}

void BLooper::Quit()
{
	std::shared_ptr<looper_core> core = fCore;
	bool running;
	thread_id thread;
	{
		std::lock_guard<std::mutex> guard(core->mutex);
		running = core->running;
		thread = core->thread;
	}
	if (running && thread == current_thread()) {
		// Deleting here would pull the looper from under the running handler, so only a flag is
		// set; Loop tests it after the dispatch.
		fQuitting = true;
		return;
	}
	if (running) {
		// The loop must take the lock to act on the request, so a caller that kept its hold would
		// wait forever. kBackAlways below ignores the capacity: a full queue cannot refuse the
		// request, but earlier messages are handled first.
		core->ReleaseAllHeldByCaller();
		auto request = std::make_unique<BMessage>();
		request->fDelivery = std::make_unique<message_delivery>();
		request->fDelivery->quitLoop = true;
		// When the queue is closed already the loop is ending anyway.
		core->Enqueue(request, 0, looper_core::Placement::kBackAlways);
		core->WaitForLoopEnd();
		return;
	}
	// The local core keeps the mutex and lock state alive past the delete, so the caller's hold
	// can still be dropped.
	delete this;
	core->ReleaseAllHeldByCaller();
}

// ---- posting -------------------------------------------------------------------------------------

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, this, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, this, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	BMessenger target;
	target.fCore = fCore;
	target.fHandlerToken = handler != nullptr ? handler->Token() : B_NULL_TOKEN;
	return target.Deliver(message, replyTo, 0, nullptr);
}

status_t BLooper::PostAtFront(BMessage* message)
{
	auto copy = std::make_unique<BMessage>(*message);
	copy->fDelivery = std::make_unique<message_delivery>();
	// The own token makes the looper itself the target, even when a preferred handler is set.
	copy->fDelivery->targetToken = Token();
	return fCore->Enqueue(copy, 0, looper_core::Placement::kFront);
}

// ---- handlers ------------------------------------------------------------------------------------

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	fHandlers.push_back(handler);
	handler->SetLooper(this);
	if (handler != this)
		handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return false;
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	if (it == fHandlers.end())
		return false;
	fHandlers.erase(it);
	handler->SetLooper(nullptr);
	if (handler->NextHandler() == this)
		handler->SetNextHandler(nullptr);
	// A stale preferred handler would be returned by ResolveTarget for messages without a token.
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fHandlers.size())
		return nullptr;
	return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

BHandler* BLooper::PreferredHandler() const
{
	return fPreferred;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() == this)
		fPreferred = handler;
}

// ---- the lock ------------------------------------------------------------------------------------

bool BLooper::Lock()
{
	// `this` may be stale: it is only looked up, never followed, until the registry knows it.
	return LockLooper(this);
}

void BLooper::Unlock()
{
	fCore->Release();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	std::shared_ptr<looper_core> core = registry_find(this);
	if (!core)
		return B_BAD_VALUE;
	return core->Acquire(timeout);
}

bool BLooper::IsLocked() const
{
	std::shared_ptr<looper_core> core = registry_find(this);
	if (!core)
		return false;
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->owner == current_thread();
}

thread_id BLooper::LockingThread() const
{
	std::lock_guard<std::mutex> guard(fCore->mutex);
	return fCore->owner;
}

int32 BLooper::CountLocks() const
{
	std::lock_guard<std::mutex> guard(fCore->mutex);
	return fCore->lockCount;
}

thread_id BLooper::Thread() const
{
	std::lock_guard<std::mutex> guard(fCore->mutex);
	return fCore->thread;
}

looper_id BLooper::ID() const
{
	return fCore->id;
}

bool BLooper::IsIdle() const
{
	return fCore->IsIdle();
}

int32 BLooper::CountQueuedMessages() const
{
	std::lock_guard<std::mutex> guard(fCore->mutex);
	return int32(fCore->queue.size());
}

// ---- the registry ------------------------------------------------------------------------------

bool BLooper::LockLooper(const BLooper* looper)
{
	std::shared_ptr<looper_core> core = registry_find(looper);
	return core && core->Acquire(B_INFINITE_TIMEOUT) == B_OK;
}

BLooper* BLooper::LockLooper(looper_id id)
{
	std::shared_ptr<looper_core> core = registry_find(id);
	if (!core || core->Acquire(B_INFINITE_TIMEOUT) != B_OK)
		return nullptr;
	return core->looper;
}

bool BLooper::IsLive(const BLooper* looper)
{
	return registry_find(looper) != nullptr;
}

std::vector<looper_id> BLooper::LiveLoopers()
{
	std::vector<looper_id> ids;
	for (const std::shared_ptr<looper_core>& core : registry_all())
		ids.push_back(core->id);
	return ids;
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	for (const std::shared_ptr<looper_core>& core : registry_all()) {
		std::lock_guard<std::mutex> guard(core->mutex);
		if (core->alive && core->running && core->thread == thread)
			return core->looper;
	}
	return nullptr;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr)
		return current_thread();
	for (const std::shared_ptr<looper_core>& core : registry_all()) {
		std::lock_guard<std::mutex> guard(core->mutex);
		// The whole name is compared, not the thread name cut to 15 bytes: a looper named
		// "preferences-window" runs as "preferences-win" but is found by the full name only.
		if (core->running && core->name == name)
			return core->thread;
	}
	return B_NAME_NOT_FOUND;
}

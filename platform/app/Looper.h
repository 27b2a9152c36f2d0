// A looper: a thread with a queue of messages. Run() starts the thread; the thread takes one
// message at a time, in arrival order, and dispatches it to its target handler with the
// looper's lock held.
//
// Lifetime: a looper is created with new and ends through Quit(), which deletes it (a looper
// that never ran may also be deleted directly). Every live looper sits in a process-wide
// registry; Lock() consults the registry before it touches the object, so locking a looper that
// has been deleted fails instead of reaching freed memory. Prefer the static LockLooper forms
// or BMessenger::LockTarget when the pointer may already be stale.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Handler.h"
#include "support/SupportDefs.h"

#include "app/Forward.h"

struct looper_core;

// A process-wide number for a looper, never reused while the process runs.
typedef int32 looper_id;
constexpr looper_id B_NO_LOOPER = -1;

// A looper's queue holds at most this many messages unless its constructor says otherwise: a
// looper that falls this far behind is stuck, and the poster should learn it rather than the
// queue growing without bound.
constexpr int32 B_LOOPER_PORT_DEFAULT_CAPACITY = 4096;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = NULL, int32 queueCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	// Starts the looper's thread and returns its id; B_ALREADY_RUNNING (as a thread_id) when
	// it runs already.
	virtual thread_id Run();
	// Ends the looper and deletes it. From the looper's own thread it returns; the loop ends when
	// the current handler returns, and the looper is deleted then (touch nothing of it after the
	// handler returns). From another thread it releases the caller's hold on the lock, has the
	// looper's thread end and delete it, and returns once that is done. A looper that never ran
	// is deleted at once by the calling thread.
	virtual void Quit();
	// Asked by B_QUIT_REQUESTED: true lets the looper quit. The default agrees.
	virtual bool QuitRequested();

	// Posting queues a copy and returns at once: B_OK, B_BAD_VALUE for a NULL message,
	// B_MISMATCHED_VALUES for a handler of another looper, B_WOULD_BLOCK when the queue is
	// full, B_BAD_PORT_ID once the looper has ended. The forms without a handler aim at the
	// looper itself; a NULL handler aims at the preferred handler (the looper when it has none).
	// replyTo names where the receiver's SendReply goes.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

	// Called in the looper's thread with the lock held, for every message. The base handles
	// B_QUIT_REQUESTED sent to the looper itself (QuitRequested, then Quit) and hands every
	// other message to handler->MessageReceived.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	// The message being dispatched, or NULL outside a dispatch. Owned by the looper.
	BMessage* CurrentMessage() const;
	// Takes the current message over: the caller deletes it (and may reply to it later).
	BMessage* DetachCurrentMessage();

	// Handlers. The caller holds the lock. AddHandler takes no ownership.
	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	// Where messages posted without a handler go; NULL (the default) means the looper itself.
	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	// The lock nests for its holder: every successful Lock needs one Unlock. Lock fails (false)
	// when the looper has been deleted, also while the caller was waiting for it. Lock never
	// reads the object before the registry knows it, but a member call through a stale pointer
	// still trips sanitizers that check the object's type at the call: where the pointer may be
	// stale, call LockLooper(pointer) or use a BMessenger.
	bool Lock();
	void Unlock();
	// B_OK, B_TIMED_OUT, or B_BAD_VALUE when the looper is gone.
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;  // by the calling thread
	thread_id LockingThread() const;  // -1 when unlocked
	int32 CountLocks() const;

	// -1 until Run().
	thread_id Thread() const;
	looper_id ID() const;
	const char* Name() const { return BHandler::Name(); }

	// True when the queue is empty and no handler runs.
	bool IsIdle() const;
	int32 CountQueuedMessages() const;

	// The registry. A looper pointer is compared, never dereferenced, until it is found live.
	static bool LockLooper(const BLooper* looper);
	// Locks the live looper with this id and returns it, or returns NULL.
	static BLooper* LockLooper(looper_id id);
	static bool IsLive(const BLooper* looper);
	// Ids of every live looper, in creation order.
	static std::vector<looper_id> LiveLoopers();
	// The looper whose thread is the calling thread, or NULL.
	static BLooper* LooperForThread(thread_id thread);

protected:
	// Window loopers are asked to quit when the application quits. The window kit overrides this.
	virtual bool IsWindowLooper() const { return false; }

	// For BApplication, which runs the loop in its caller's thread.
	void RunLoopInCallingThread();
	// Queues a message ahead of everything queued (launch messages go first).
	status_t PostAtFront(BMessage* message);

private:
	friend class BApplication;
	friend class BMessenger;
	friend class BHandler;

	void Loop();
	void DispatchOne(std::unique_ptr<BMessage> message);
	BHandler* ResolveTarget(const BMessage* message);

	std::shared_ptr<looper_core> fCore;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	bool fQuitting = false;
};

// The thread id of the calling thread (name NULL), or of the running looper whose name is
// `name`; B_NAME_NOT_FOUND when there is none.
thread_id find_thread(const char* name);

// Inside the kit: a looper's registry entry. It holds everything another thread may touch
// while the looper itself could be deleted at any moment: the lock, the queue, and whether the
// looper still lives. Threads hold it by shared_ptr, so it outlives its looper.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "app/Message.h"
#include "support/SupportDefs.h"

struct looper_core {
	looper_core(BLooper* owner, const char* name, int32 queueCapacity);

	const looper_id id;
	BLooper* const looper;  // valid while `alive`
	const std::string name;
	const size_t capacity;

	mutable std::mutex mutex;  // guards every member below
	std::condition_variable lockReleased;
	std::condition_variable messageArrived;
	std::condition_variable roomFreed;
	std::condition_variable loopEnded;

	bool alive = true;       // the looper object exists
	bool accepting = true;   // its queue takes messages
	bool running = false;    // its loop runs
	bool ended = false;      // its loop has ended
	bool busy = false;       // a message is being handled
	bool windowKnown = false;  // isWindow was read from the finished object
	bool isWindow = false;
	thread_id thread = -1;
	thread_id owner = -1;
	int32 lockCount = 0;
	std::deque<std::unique_ptr<BMessage>> queue;

	// The lock. Acquire fails (B_BAD_VALUE) once the looper is gone, also while waiting.
	status_t Acquire(bigtime_t timeout);
	void Release();
	// Gives up every hold the calling thread has; returns how many it had.
	int32 ReleaseAllHeldByCaller();

	// Where Enqueue puts a message: behind the queue, within its capacity; ahead of it (launch
	// messages); or behind it whatever the capacity (the kit's own quit request).
	enum class Placement { kBack, kFront, kBackAlways };
	// Queues a message. `wait` bounds the wait for room when the queue is full (0: do not
	// wait). On failure the message stays with the caller.
	status_t Enqueue(std::unique_ptr<BMessage>& message, bigtime_t wait, Placement placement);
	// Blocks until a message is there, takes it and marks the looper busy.
	std::unique_ptr<BMessage> TakeNext();
	void MarkIdle();
	bool IsIdle() const;

	// Stops taking messages; the queued ones are dropped and their waiting senders told.
	void Close();
	// Removes the entry from the registry; Acquire fails from now on.
	void Kill();
	void MarkLoopEnded();
	void WaitForLoopEnd();
};

// The registry of live loopers.
looper_id registry_add(const std::shared_ptr<looper_core>& core);
void registry_remove(looper_id id);
std::shared_ptr<looper_core> registry_find(const BLooper* looper);
std::shared_ptr<looper_core> registry_find(looper_id id);
std::vector<std::shared_ptr<looper_core>> registry_all();
looper_id registry_next_id();

// Wakes settle_loopers when a looper went idle.
void settle_notify();
// Counts every message queued or taken, so that settle_loopers can tell that nothing moved
// while it looked at the loopers one after the other.
uint64 looper_activity();

thread_id current_thread();
// A monotonic clock in microseconds, and the deadline `timeout` from now (saturating).
bigtime_t monotonic_now();
bigtime_t deadline_after(bigtime_t timeout);
// Waits on `cv` until notified or `deadline`, in slices short enough that a far deadline
// (B_INFINITE_TIMEOUT) never overflows the clock. Callers loop on their own condition.
void wait_for_slice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, bigtime_t deadline);

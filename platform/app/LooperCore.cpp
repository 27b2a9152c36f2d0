/*
 * Holds the part of a looper that outlives it: a bounded message queue, a nesting lock and run
 * state behind one mutex, with condition variables for waiters. A registry maps ids to cores, so a
 * possibly stale looper pointer is compared and not followed. Close stops the queue, Kill ends the
 * lock and MarkLoopEnded reports the end of the loop, in that order when a running looper quits.
 */
#include "app/LooperCore.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

#include "app/MessageDelivery.h"

namespace {

// The longest single wait on a condition variable: far deadlines are waited for in slices of
// this length, so adding them to the clock cannot overflow.
constexpr bigtime_t kLongestWaitSlice = 3600LL * 1000 * 1000;

struct looper_registry {
	std::mutex mutex;
	std::map<looper_id, std::shared_ptr<looper_core>> loopers;  // ordered: creation order
	looper_id nextId = 1;
};

looper_registry& registry()
{
	// Never destroyed: looper threads may still finish while the program exits.
	static looper_registry* instance = new looper_registry;
	return *instance;
}

// Counts messages queued and messages taken, so an unchanged value between two reads means neither
// happened in between.
std::atomic<uint64> gActivity{0};

}  // namespace

uint64 looper_activity()
{
	return gActivity.load();
}

// ---- time and threads ------------------------------------------------------------------------

thread_id current_thread()
{
	static thread_local thread_id id = thread_id(syscall(SYS_gettid));
	return id;
}

bigtime_t monotonic_now()
{
	using namespace std::chrono;
	return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bigtime_t deadline_after(bigtime_t timeout)
{
	if (timeout <= 0)
		return monotonic_now();
	bigtime_t now = monotonic_now();
	// Comparing with the distance left avoids overflow in the sum. At now = 5000000 a timeout of
	// 2000 gives 5002000, while B_INFINITE_TIMEOUT stays itself.
	return timeout >= B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
}

void wait_for_slice(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, bigtime_t deadline)
{
	bigtime_t left = deadline - monotonic_now();
	if (left <= 0)
		return;
	// May return before the deadline, so callers loop and test their condition again. A deadline
	// 2.5 hours off takes at least three waits: 1, 1 and 0.5 hours.
	cv.wait_for(lock, std::chrono::microseconds(std::min(left, kLongestWaitSlice)));
}

// ---- the registry ------------------------------------------------------------------------------

looper_id registry_next_id()
{
	looper_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	return r.nextId++;
}

looper_id registry_add(const std::shared_ptr<looper_core>& core)
{
	looper_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	r.loopers[core->id] = core;
	return core->id;
}

void registry_remove(looper_id id)
{
	// Declared before the guard, so it is destroyed after the mutex is freed; if this was the last
	// reference, the core's teardown runs outside the registry mutex.
	std::shared_ptr<looper_core> removed;
	looper_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.loopers.find(id);
	if (it != r.loopers.end()) {
		removed = std::move(it->second);
		r.loopers.erase(it);
	}
}

std::shared_ptr<looper_core> registry_find(const BLooper* looper)
{
	if (looper == nullptr)
		return nullptr;
	looper_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	for (auto& [id, core] : r.loopers) {
		if (core->looper == looper)
			return core;
	}
	return nullptr;
}

std::shared_ptr<looper_core> registry_find(looper_id id)
{
	looper_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	auto it = r.loopers.find(id);
	return it == r.loopers.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<looper_core>> registry_all()
{
	looper_registry& r = registry();
	std::lock_guard<std::mutex> guard(r.mutex);
	// A snapshot of references lets callers lock single cores without holding the registry mutex,
	// and keeps those cores alive while they look.
	std::vector<std::shared_ptr<looper_core>> all;
	all.reserve(r.loopers.size());
	for (auto& [id, core] : r.loopers)
		all.push_back(core);
	return all;
}

// ---- the core ----------------------------------------------------------------------------------

looper_core::looper_core(BLooper* owner, const char* looperName, int32 queueCapacity)
	: id(registry_next_id()),
	  looper(owner),
	  name(looperName ? looperName : ""),
	  capacity(queueCapacity > 0 ? size_t(queueCapacity) : 1)
{
}

status_t looper_core::Acquire(bigtime_t timeout)
{
	thread_id self = current_thread();
	bigtime_t deadline = deadline_after(timeout);
	std::unique_lock<std::mutex> lock(mutex);
	// The holder nests without waiting. For other threads a timeout of 0 still takes a free lock
	// and gives B_TIMED_OUT only when it is held.
	if (alive && owner == self) {
		lockCount++;
		return B_OK;
	}
	while (alive && owner != -1) {
		if (monotonic_now() >= deadline)
			return B_TIMED_OUT;
		wait_for_slice(lockReleased, lock, deadline);
	}
	if (!alive)
		return B_BAD_VALUE;
	owner = self;
	lockCount = 1;
	return B_OK;
}

void looper_core::Release()
{
	std::lock_guard<std::mutex> guard(mutex);
	if (owner != current_thread() || lockCount <= 0)
		return;
	if (--lockCount == 0) {
		owner = -1;
		lockReleased.notify_all();
	}
}

int32 looper_core::ReleaseAllHeldByCaller()
{
	std::lock_guard<std::mutex> guard(mutex);
	// alive is not tested, so a thread that deleted the looper can still let go of the lock.
	if (owner != current_thread())
		return 0;
	int32 held = lockCount;
	owner = -1;
	lockCount = 0;
	lockReleased.notify_all();
	return held;
}

status_t looper_core::Enqueue(std::unique_ptr<BMessage>& message, bigtime_t wait, Placement placement)
{
	bigtime_t deadline = deadline_after(wait);
	std::unique_lock<std::mutex> lock(mutex);
	// Only kBack respects the capacity; the other placements go past a full queue. On failure the
	// message is not moved, so the caller still owns it.
	while (accepting && placement == Placement::kBack && queue.size() >= capacity) {
		if (monotonic_now() >= deadline)
			return wait > 0 ? B_TIMED_OUT : B_WOULD_BLOCK;
		wait_for_slice(roomFreed, lock, deadline);
	}
	if (!accepting)
		return B_BAD_PORT_ID;
	if (placement == Placement::kFront)
		queue.push_front(std::move(message));
	else
		queue.push_back(std::move(message));
	gActivity.fetch_add(1);
	messageArrived.notify_one();
	return B_OK;
}

std::unique_ptr<BMessage> looper_core::TakeNext()
{
	std::unique_lock<std::mutex> lock(mutex);
	messageArrived.wait(lock, [this] { return !queue.empty(); });
	std::unique_ptr<BMessage> message = std::move(queue.front());
	queue.pop_front();
	// Set under the same mutex as the pop, so IsIdle never sees an empty queue while this message
	// awaits dispatch.
	busy = true;
	gActivity.fetch_add(1);
	roomFreed.notify_all();
	return message;
}

void looper_core::MarkIdle()
{
	bool idle;
	{
		std::lock_guard<std::mutex> guard(mutex);
		busy = false;
		idle = queue.empty();
	}
	if (idle)
		settle_notify();
}

bool looper_core::IsIdle() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return queue.empty() && !busy;
}

void looper_core::Close()
{
	// Swapped out so the messages are destroyed after the mutex is freed, with their dropReason
	// set before that.
	std::deque<std::unique_ptr<BMessage>> dropped;
	{
		std::lock_guard<std::mutex> guard(mutex);
		accepting = false;
		dropped.swap(queue);
		roomFreed.notify_all();
	}
	// Waiting senders learn at once that their message will never be handled.
	for (std::unique_ptr<BMessage>& message : dropped) {
		if (message->fDelivery)
			message->fDelivery->dropReason = B_BAD_PORT_ID;
	}
	dropped.clear();
	settle_notify();
}

void looper_core::Kill()
{
	// The registry entry goes first, so no new lookup finds the core; threads already waiting then
	// wake and get B_BAD_VALUE.
	registry_remove(id);
	std::lock_guard<std::mutex> guard(mutex);
	alive = false;
	lockReleased.notify_all();
}

void looper_core::MarkLoopEnded()
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		running = false;
		ended = true;
		busy = false;
		loopEnded.notify_all();
	}
	settle_notify();
}

void looper_core::WaitForLoopEnd()
{
	std::unique_lock<std::mutex> lock(mutex);
	// A loop that ended before the call returns at once, since ended stays true.
	loopEnded.wait(lock, [this] { return ended; });
}

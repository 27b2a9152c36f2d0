#include "support/BandPool.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace band_pool {

namespace {

// Pixel work is bound by memory bandwidth well before it runs out of cores: beyond this many
// threads a band pass gets no faster on a desktop, it only takes cores from the decoder.
constexpr int32 kMaxThreads = 8;
// Bands per thread: more, smaller bands even out threads that a busy machine slows down.
constexpr int32 kBandsPerThread = 3;

struct Pool {
	std::mutex submit;  // held by the caller whose job runs
	std::mutex lock;    // guards the job's fields below
	std::condition_variable wake;
	std::condition_variable finished;
	const std::function<void(int32, int32)>* work = nullptr;
	int32 count = 0;
	int32 bands = 0;
	int32 next = 0;  // the next band to hand out
	int32 done = 0;  // bands finished
	uint64 generation = 0;
	int32 workers = 0;
};

// Set on every thread while it runs a band: a band that asks for bands of its own runs them
// itself, where waiting for the pool it is part of would never end.
thread_local bool tInBand = false;
// This thread's quiet flag (SetThreadQuiet), or nullptr.
thread_local const std::atomic<bool>* tQuiet = nullptr;

bool Quiet()
{
	return tQuiet != nullptr && tQuiet->load(std::memory_order_relaxed);
}

int32 CpuCount()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof(set), &set) == 0)
		return std::max(1, CPU_COUNT(&set));
	return int32(std::max(1u, std::thread::hardware_concurrency()));
}

// Hands out the job's bands until none is left; called with `hold` locked, returns with it
// locked.
void TakeBands(Pool& pool, std::unique_lock<std::mutex>& hold)
{
	while (pool.work != nullptr && pool.next < pool.bands) {
		int32 band = pool.next++;
		const auto* work = pool.work;
		int32 begin = int32(int64(pool.count) * band / pool.bands);
		int32 end = int32(int64(pool.count) * (band + 1) / pool.bands);
		hold.unlock();
		tInBand = true;
		(*work)(begin, end);
		tInBand = false;
		hold.lock();
		if (++pool.done == pool.bands)
			pool.finished.notify_all();
	}
}

// `seen` is the job generation before the worker was made: the job about to start is its first.
void WorkerLoop(Pool* pool, uint64 seen)
{
	std::unique_lock<std::mutex> hold(pool->lock);
	for (;;) {
		pool->wake.wait(hold, [&] { return pool->generation != seen; });
		seen = pool->generation;
		TakeBands(*pool, hold);
	}
}

Pool& ThePool()
{
	// Never destroyed: its workers wait on it until the process ends.
	static Pool* pool = new Pool;
	return *pool;
}

int32 PoolThreads()
{
	static const int32 threads = std::min(kMaxThreads, CpuCount());
	return threads;
}

// The entry points calls are passed on to (PassOnTo), or nullptr.
std::atomic<const EntryPoints*> gPassOn{nullptr};

}  // namespace

int32 Threads()
{
	if (const EntryPoints* to = gPassOn.load(std::memory_order_acquire))
		return to->threads();
	return Quiet() ? 1 : PoolThreads();
}

void SetThreadQuiet(const std::atomic<bool>* quiet)
{
	if (const EntryPoints* to = gPassOn.load(std::memory_order_acquire)) {
		to->setThreadQuiet(quiet);
		return;
	}
	tQuiet = quiet;
}

bool ThreadIsQuiet()
{
	if (const EntryPoints* to = gPassOn.load(std::memory_order_acquire))
		return to->threadIsQuiet();
	return Quiet();
}

const EntryPoints& Own()
{
	static const EntryPoints own = {Run, Threads, SetThreadQuiet, ThreadIsQuiet};
	return own;
}

void PassOnTo(const EntryPoints* to)
{
	// Passing on to itself would never end.
	gPassOn.store(to == &Own() ? nullptr : to, std::memory_order_release);
}

void Run(int32 count, int32 minimum, const std::function<void(int32, int32)>& work)
{
	if (const EntryPoints* to = gPassOn.load(std::memory_order_acquire)) {
		to->run(count, minimum, work);
		return;
	}
	if (count <= 0)
		return;
	int32 threads = Threads();
	int32 bands = std::min(count / std::max<int32>(1, minimum), threads * kBandsPerThread);
	if (bands <= 1 || threads == 1 || tInBand) {
		work(0, count);
		return;
	}
	Pool& pool = ThePool();
	std::lock_guard<std::mutex> one(pool.submit);
	std::unique_lock<std::mutex> hold(pool.lock);
	// Workers are made the first time they are wanted; if a thread cannot be made, the caller
	// and those already running do the work.
	while (pool.workers < PoolThreads() - 1) {
		try {
			std::thread(WorkerLoop, &pool, pool.generation).detach();
			pool.workers++;
		} catch (const std::system_error&) {
			break;
		}
	}
	pool.work = &work;
	pool.count = count;
	pool.bands = bands;
	pool.next = 0;
	pool.done = 0;
	pool.generation++;
	pool.wake.notify_all();
	TakeBands(pool, hold);
	pool.finished.wait(hold, [&] { return pool.done == pool.bands; });
	pool.work = nullptr;
}

}  // namespace band_pool

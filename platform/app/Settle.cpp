#include "app/Settle.h"

#include <condition_variable>
#include <mutex>

#include "app/LooperCore.h"

namespace {

// A looper that goes idle wakes the waiters; between wake-ups they look again after this long,
// which covers a wake-up that came just before they started to wait.
constexpr bigtime_t kSettlePollInterval = 2000;

struct settle_signal {
	std::mutex mutex;
	std::condition_variable changed;
};

settle_signal& signal_state()
{
	// Never destroyed: looper threads may still finish while the program exits.
	static settle_signal* instance = new settle_signal;
	return *instance;
}

bool all_running_loopers_idle()
{
	for (const std::shared_ptr<looper_core>& core : registry_all()) {
		std::lock_guard<std::mutex> guard(core->mutex);
		if (core->running && (core->busy || !core->queue.empty()))
			return false;
	}
	return true;
}

}  // namespace

void settle_notify()
{
	settle_signal& s = signal_state();
	{
		std::lock_guard<std::mutex> guard(s.mutex);
	}
	s.changed.notify_all();
}

bool settle_loopers(bigtime_t timeout)
{
	bigtime_t deadline = deadline_after(timeout);
	settle_signal& s = signal_state();
	for (;;) {
		// The loopers are looked at one after the other; if no message moved meanwhile, they
		// were all idle at one moment.
		uint64 before = looper_activity();
		if (all_running_loopers_idle() && looper_activity() == before)
			return true;
		bigtime_t now = monotonic_now();
		if (now >= deadline)
			return false;
		std::unique_lock<std::mutex> lock(s.mutex);
		s.changed.wait_for(lock, std::chrono::microseconds(std::min(kSettlePollInterval, deadline - now)));
	}
}

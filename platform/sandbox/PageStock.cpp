/*
 * Take and the worker loop Run pass pages to each other through two slots, fReady and fDrop, under
 * fLock. Take only moves handles and records the length wanted next; Run does the slow making and
 * dropping with the lock released. fWake signals work to Run, and fIdle tells AwaitReady that a
 * turn has ended.
 */
#include "sandbox/PageStock.h"

#include <system_error>
#include <utility>

PageStock::PageStock(int32 threads)
	:
	fThreads(threads < 1 ? 1 : threads)
{
}

PageStock::~PageStock()
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fStopping = true;
		fWake.notify_all();
	}
	if (fThread.joinable())
		fThread.join();
	shared_bitmap::DropPages(&fReady);
	shared_bitmap::DropPages(&fDrop);
}

bool PageStock::Take(size_t length, shared_bitmap::Pages* pages)
{
	*pages = shared_bitmap::Pages();
	std::lock_guard<std::mutex> hold(fLock);
	bool taken = false;
	if (fReady.bits != nullptr && fReady.length == length) {
		*pages = fReady;
		fReady = shared_bitmap::Pages();
		taken = true;
	} else if (fReady.bits != nullptr && fDrop.bits == nullptr) {
		// If fDrop is full the stale pages stay in fReady, and Run swaps them over on a later
		// turn.
		std::swap(fReady, fDrop);
	}
	fWanted = length;
	fFailed = false;
	if (!fThread.joinable()) {
		try {
			fThread = std::thread(&PageStock::Run, this);
		} catch (const std::system_error&) {
			return taken;  // no thread: every picture makes its own
		}
	}
	fWake.notify_one();
	return taken;
}

size_t PageStock::AwaitReady()
{
	std::unique_lock<std::mutex> hold(fLock);
	// fBusy is tested too, since during an unlocked drop both slots can already look settled.
	fIdle.wait(hold, [this] {
		return !fThread.joinable() || (!fBusy && fDrop.bits == nullptr
			&& (fFailed || fWanted == 0 || fReady.length == fWanted));
	});
	return fReady.length;
}

void PageStock::Run()
{
	std::unique_lock<std::mutex> hold(fLock);
	for (;;) {
		fWake.wait(hold, [this] {
			return fStopping || fDrop.bits != nullptr
				|| (!fFailed && fWanted != 0 && fReady.length != fWanted);
		});
		if (fStopping)
			return;
		fBusy = true;
		if (fDrop.bits != nullptr) {
			shared_bitmap::Pages drop = std::exchange(fDrop, shared_bitmap::Pages());
			hold.unlock();
			shared_bitmap::DropPages(&drop);
			hold.lock();
		} else if (fReady.bits != nullptr) {
			// Of a length no longer asked for: let go of on the next turn, before the new one
			// is made.
			std::swap(fReady, fDrop);
		} else {
			size_t length = fWanted;
			hold.unlock();
			shared_bitmap::Pages made;
			bool ok = shared_bitmap::MakePages(length, fThreads, &made);
			hold.lock();
			// fWanted may have changed while unlocked: if 4096 was asked for and Take then wanted
			// 8192, the 4096 bytes made go to fDrop, and the next turns drop them and make 8192.
			if (!ok)
				fFailed = true;
			else if (length == fWanted && fReady.bits == nullptr)
				fReady = made;
			else if (fDrop.bits == nullptr)
				fDrop = made;
			else {
				hold.unlock();
				shared_bitmap::DropPages(&made);
				hold.lock();
			}
		}
		fBusy = false;
		fIdle.notify_all();
	}
}

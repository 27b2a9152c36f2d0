// Decoding the next picture while the person looks at the current one.
//
// After a step has shown a picture, the application hands this unit the entries that follow it
// in the direction of travel. Once the window has drawn the picture, a thread of the unit's own
// reads them in that order (once the picture has been on screen for a moment, so that a key held
// down is served as before), below the program's other threads, on one core (a large HEIF
// picture on a few) and without the shared thread pool, until one reads as a picture; it
// keeps that bitmap. The next step asks (Claim) about each entry it tries, in the order it
// tries them: the kept bitmap, or an entry found unreadable on the way, is the answer while
// the file is the one that was read (device, inode, size and modification time, following
// links); anything else the step reads itself, as it always did. So a step shows and skips
// exactly what it would have, only sooner.
//
// Memory: beside the picture shown, at most one picture is kept or being made. A step that
// asks for an entry the unit did not guess drops it (the picture asked for takes its place);
// its pixels may take no more than the budget less the picture shown, and one that does not fit
// is not decoded ahead. A decode already under way when the guess proves wrong cannot be
// stopped once its pixels exist: it ends on its own and is dropped, so until then a third
// picture may exist. Every kept or made picture is dropped when its entry leaves the list, when
// a new folder is loaded and when the unit is deleted.
//
// Threads: every call comes from the application's thread; the drawing signal arrives in the
// window's thread; the preparing hook runs on the unit's own.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Messenger.h"
#include "graphics/Bitmap.h"
#include "storage/EntryRef.h"
#include "support/SupportDefs.h"

#include "app/Forward.h"

class DecodeAhead {
public:
	// `budget`: pixel bytes for the picture shown and the one ahead together.
	explicit DecodeAhead(uint64 budget = DefaultBudget());
	// Waits for a decode under way, which is then dropped.
	~DecodeAhead();
	DecodeAhead(const DecodeAhead&) = delete;
	DecodeAhead& operator=(const DecodeAhead&) = delete;

	// An eighth of physical memory (256 MiB when that cannot be told).
	static uint64 DefaultBudget();

	// The window whose drawing of each shown picture starts the decode ahead. Call once, before
	// the window's first Show (or with it locked).
	void Attach(BLooper* window);

	// Called on the unit's thread with each picture it decoded, before a step can have it, while
	// no step waits for it: for the work a step would do next with it (drawing it ahead). It
	// returns whether it drew the picture; one it did not draw has its pages touched instead, so
	// that the step drawing it meets none unmapped. Set before the first Schedule.
	void SetPrepare(std::function<bool(const BBitmap&)> prepare);

	enum class Answer {
		kPicture,     // *bitmap now holds the picture, owned by the caller
		kNotPicture,  // read ahead and found not to be a picture, and unchanged since
		kUnknown,     // read it as usual
	};
	// What is known of the entry `ref`, about to be read at `path`. A decode under way of this
	// very entry, or of one before it on the way, is waited for (and from then on may use the
	// shared thread pool); anything else held or under way is given up.
	Answer Claim(const entry_ref& ref, const char* path, std::unique_ptr<BBitmap>* bitmap);

	// A picture whose pixels take `shownBytes` is now shown, and `following` are the entries
	// after it in the direction of travel, nearest first. Replaces whatever was held; the
	// decode starts when the window has drawn what it was given before this call.
	void Schedule(std::vector<entry_ref> following, size_t shownBytes);

	// The entry left the list: whatever was read of it, or on the way past it, is dropped.
	void Forget(const entry_ref& ref);
	// A new folder: everything is dropped.
	void ForgetAll();

	// For tests: waits until no decode ahead is waiting for a drawing signal that has come or
	// under way; then whether a bitmap for `ref` is kept.
	void WaitUntilIdle();
	bool Holds(const entry_ref& ref);

private:
	struct Job;
	class DrawnSignal;

	void Drawn(uint64 generation);
	void WorkerLoop();
	void Run(const std::shared_ptr<Job>& job);
	// Gives up the current job; called with fLock held.
	void DropLocked();

	const uint64 fBudget;
	std::unique_ptr<DrawnSignal> fSignal;
	BMessenger fWindow;  // the window looper, to remove the signal from while it lives
	BMessenger fSignalTarget;
	std::function<bool(const BBitmap&)> fPrepare;  // guarded by fLock

	std::mutex fLock;
	std::condition_variable fWake;     // the worker: a job may start, or the unit ends
	std::condition_variable fChanged;  // callers: a verdict came, or a job ended
	std::shared_ptr<Job> fJob;         // the current guess, or nullptr
	uint64 fGeneration = 0;
	bool fBusy = false;  // the worker runs a job (perhaps one given up)
	bool fEnding = false;
	// The worker's limits, read by the kit on its thread: the pixels one bitmap may take, and
	// whether it keeps to one core.
	BBitmap::Ceiling fCeiling;
	std::atomic<bool> fQuiet{true};
	std::thread fWorker;
};

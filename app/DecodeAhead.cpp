#include "app/DecodeAhead.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "graphics/SharedBitmap.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "support/BandPool.h"
#include "support/SystemInfo.h"
#include "translation/TranslationUtils.h"

namespace {

// The drawing signal, posted to the window behind the update that draws the shown picture.
constexpr uint32 kMsgDrawn = FourCC("DAdr");

// A share of physical memory for pictures: the one shown and the one ahead. An eighth leaves a
// 4 GiB machine two 24-megapixel photos (96 MiB each) with room, and keeps a 2^28-pixel picture
// (1 GiB) from being doubled on anything but a large machine.
constexpr uint64 kBudgetShare = 8;
constexpr uint64 kBudgetFallback = uint64(256) << 20;

// How long a picture is on screen before the decode after it starts: a key held down (30 a
// second) or pressed again at once asks for the next picture within this time, and then it is
// better decoded by the step itself, on every core at full priority, than waited for at a low
// priority on one. A person who looks at the picture gives far more.
constexpr std::chrono::milliseconds kAheadGrace(80);

// How far below the program's other threads the decode ahead runs: a contended core goes to
// drawing and to a decode someone waits for first, yet on a machine busy with other work it still
// gets most of a fair share (at 10 it starved there: a 24-megapixel JPEG was not ready after a
// second).
constexpr int32 kAheadNiceness = 2;

// The same file as when it was read: device, inode, size and modification time of what the
// entry names once links are followed. Entries that cannot be looked at compare equal to each
// other by their status.
struct FileStamp {
	status_t status = B_ERROR;
	dev_t device = 0;
	ino_t inode = 0;
	off_t size = 0;
	mode_t type = 0;
	struct timespec modified = {};

	bool operator==(const FileStamp& o) const
	{
		if (status != B_OK || o.status != B_OK)
			return status == o.status;
		return device == o.device && inode == o.inode && size == o.size && type == o.type
			&& modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
	}
	bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

FileStamp StampOf(const char* path)
{
	FileStamp stamp;
	struct stat st;
	BEntry entry(path, true);
	stamp.status = entry.GetStat(&st);
	if (stamp.status == B_OK) {
		stamp.device = st.st_dev;
		stamp.inode = st.st_ino;
		stamp.size = st.st_size;
		stamp.type = st.st_mode & S_IFMT;
		stamp.modified = st.st_mtim;
	}
	return stamp;
}

// A picture made in a decoder helper arrives as a mapping whose pages are mapped into this
// process as they are first touched (16 at a fault). Touched here, on the unit's thread, they
// cost the step that draws the picture nothing.
void MapPages(const BBitmap& bitmap)
{
	constexpr size_t kPage = 4096;
	const volatile uint8* bytes = static_cast<const volatile uint8*>(bitmap.Bits());
	uint8 sum = 0;
	for (size_t at = 0; at < bitmap.Length(); at += kPage)
		sum += bytes[at];
	(void)sum;
}

}  // namespace

// One guess: the entries after the shown picture and what the worker found of them.
struct DecodeAhead::Job {
	uint64 generation = 0;
	std::vector<entry_ref> following;
	size_t limit = 0;  // pixel bytes the picture ahead may take

	// Under the unit's lock:
	bool drawn = false;    // the window has drawn the shown picture
	std::chrono::steady_clock::time_point drawnAt;
	bool started = false;  // the worker took the job
	bool finished = false;
	bool given_up = false;
	// following[0 .. verdicts.size()) have been read: stamps, and whether each was a picture
	// (only the last can be, and then `bitmap` holds it unless it was handed over).
	std::vector<FileStamp> verdicts;
	bool lastIsPicture = false;
	std::unique_ptr<BBitmap> bitmap;
};

// Lives in the window's looper, so that the window's own queue orders it behind the update.
class DecodeAhead::DrawnSignal : public BHandler {
public:
	explicit DrawnSignal(DecodeAhead* owner) : BHandler("decode ahead"), fOwner(owner) {}

	void MessageReceived(BMessage* message) override
	{
		int64 generation = 0;
		if (message->what == kMsgDrawn && message->FindInt64("generation", &generation) == B_OK) {
			fOwner->Drawn(uint64(generation));
			return;
		}
		BHandler::MessageReceived(message);
	}

private:
	DecodeAhead* fOwner;
};

DecodeAhead::DecodeAhead(uint64 budget) : fBudget(budget), fSignal(std::make_unique<DrawnSignal>(this))
{
}

DecodeAhead::~DecodeAhead()
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		DropLocked();
		fEnding = true;
	}
	fWake.notify_all();
	if (fWorker.joinable())
		fWorker.join();
	// The signal leaves a window that still lives; a window that has gone let go of it.
	if (fWindow.LockTarget()) {
		BLooper* looper = NULL;
		(void)fWindow.Target(&looper);
		if (looper != NULL) {
			looper->RemoveHandler(fSignal.get());
			looper->Unlock();
		}
	}
}

uint64 DecodeAhead::DefaultBudget()
{
	uint64 memory = system_info::PhysicalMemory();
	return memory > 0 ? memory / kBudgetShare : kBudgetFallback;
}

void DecodeAhead::SetPrepare(std::function<bool(const BBitmap&)> prepare)
{
	std::lock_guard<std::mutex> hold(fLock);
	fPrepare = std::move(prepare);
}

void DecodeAhead::Attach(BLooper* window)
{
	if (window == NULL || fSignal->Looper() != NULL)
		return;
	window->AddHandler(fSignal.get());
	fWindow = BMessenger(window, window);
	fSignalTarget = BMessenger(fSignal.get(), window);
}

void DecodeAhead::DropLocked()
{
	if (!fJob)
		return;
	// A decode under way makes nothing more from here on; what it made is dropped when it ends.
	fJob->given_up = true;
	if (fJob->started && !fJob->finished)
		fCeiling.bytes.store(0);
	fJob.reset();
	fChanged.notify_all();
	fWake.notify_all();  // a worker waiting out the grace of this job
}

DecodeAhead::Answer DecodeAhead::Claim(const entry_ref& ref, const char* path,
	std::unique_ptr<BBitmap>* bitmap)
{
	std::unique_lock<std::mutex> hold(fLock);
	std::shared_ptr<Job> job = fJob;
	if (!job)
		return Answer::kUnknown;
	auto at = std::find(job->following.begin(), job->following.end(), ref);
	// A wrong guess, or a step before the decode could start: the step reads for itself.
	if (at == job->following.end() || !job->started) {
		DropLocked();
		return Answer::kUnknown;
	}
	size_t index = size_t(at - job->following.begin());
	if (job->verdicts.size() <= index && !job->finished) {
		// Someone waits for it now: it may use the pool from its next call on.
		fQuiet.store(false);
		fChanged.wait(hold, [&] { return job->verdicts.size() > index || job->finished || fJob != job; });
	}
	if (fJob != job || job->verdicts.size() <= index) {
		DropLocked();
		return Answer::kUnknown;
	}
	FileStamp read = job->verdicts[index];
	bool picture = job->lastIsPicture && index + 1 == job->verdicts.size();
	std::unique_ptr<BBitmap> made = picture ? std::move(job->bitmap) : nullptr;
	if (picture)
		fJob.reset();  // handed over (or dropped below): nothing is left of this guess
	hold.unlock();

	// The file must still be the one that was read; a changed one is read again by the step.
	if (StampOf(path) != read) {
		std::lock_guard<std::mutex> again(fLock);
		if (fJob == job)
			DropLocked();
		return Answer::kUnknown;
	}
	if (!picture)
		return Answer::kNotPicture;
	if (!made)
		return Answer::kUnknown;
	*bitmap = std::move(made);
	return Answer::kPicture;
}

void DecodeAhead::Schedule(std::vector<entry_ref> following, size_t shownBytes)
{
	std::unique_lock<std::mutex> hold(fLock);
	DropLocked();
	uint64 limit = fBudget > shownBytes ? fBudget - shownBytes : 0;
	if (following.empty() || limit == 0 || !fSignalTarget.IsValid()) {
		hold.unlock();
		// Nothing is coming that the kept buffer of the picture shown before could serve.
		BBitmap::ReleaseSpareMemory();
		return;
	}
	auto job = std::make_shared<Job>();
	job->generation = ++fGeneration;
	job->following = std::move(following);
	job->limit = size_t(std::min<uint64>(limit, SIZE_MAX));
	fJob = job;
	if (!fWorker.joinable())
		fWorker = std::thread(&DecodeAhead::WorkerLoop, this);
	hold.unlock();
	BMessage drawn(kMsgDrawn);
	drawn.AddInt64("generation", int64(job->generation));
	// Queued behind the update that draws the shown picture.
	if (fSignalTarget.SendMessage(&drawn, (BHandler*)NULL, 0) != B_OK) {
		std::lock_guard<std::mutex> again(fLock);
		if (fJob == job)
			DropLocked();
	}
}

void DecodeAhead::Drawn(uint64 generation)
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (!fJob || fJob->generation != generation)
			return;
		fJob->drawn = true;
		fJob->drawnAt = std::chrono::steady_clock::now();
	}
	fWake.notify_all();
}

void DecodeAhead::Forget(const entry_ref& ref)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (fJob && std::find(fJob->following.begin(), fJob->following.end(), ref) != fJob->following.end())
		DropLocked();
}

void DecodeAhead::ForgetAll()
{
	std::lock_guard<std::mutex> hold(fLock);
	DropLocked();
}

void DecodeAhead::WaitUntilIdle()
{
	std::unique_lock<std::mutex> hold(fLock);
	fChanged.wait(hold, [&] { return !fBusy && (!fJob || !fJob->drawn || fJob->finished); });
}

bool DecodeAhead::Holds(const entry_ref& ref)
{
	std::lock_guard<std::mutex> hold(fLock);
	return fJob && fJob->bitmap && fJob->lastIsPicture
		&& fJob->following[fJob->verdicts.size() - 1] == ref;
}

void DecodeAhead::WorkerLoop()
{
	(void)system_info::LowerThreadPriority(kAheadNiceness);  // best effort: it only runs slower
	band_pool::SetThreadQuiet(&fQuiet);
	BBitmap::SetThreadCeiling(&fCeiling);
	std::unique_lock<std::mutex> hold(fLock);
	for (;;) {
		fWake.wait(hold, [&] { return fEnding || (fJob && fJob->drawn && !fJob->started); });
		if (fEnding)
			break;
		// The grace: a step that comes meanwhile gives the job up and wakes the thread.
		std::shared_ptr<Job> job = fJob;
		auto start = job->drawnAt + kAheadGrace;
		if (fWake.wait_until(hold, start, [&] { return fEnding || fJob != job; }))
			continue;
		job->started = true;
		fBusy = true;
		fQuiet.store(true);
		fCeiling.bytes.store(job->limit);
		fCeiling.refused.store(false);
		hold.unlock();
		// The picture shown before is gone before the next is made.
		shared_bitmap::AwaitReleases();
		Run(job);
		// The buffer a decode freed (a picture turned upright, say) serves nothing now.
		BBitmap::ReleaseSpareMemory();
		hold.lock();
		job->finished = true;
		if (job->given_up)
			job->bitmap.reset();
		fBusy = false;
		fChanged.notify_all();
	}
	BBitmap::SetThreadCeiling(NULL);
	band_pool::SetThreadQuiet(NULL);
}

void DecodeAhead::Run(const std::shared_ptr<Job>& job)
{
	for (const entry_ref& ref : job->following) {
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (job->given_up)
				return;
		}
		BEntry entry(&ref, false);
		BPath path(&entry);
		FileStamp before = path.Path() != NULL ? StampOf(path.Path()) : FileStamp();
		std::unique_ptr<BBitmap> bitmap(
			path.Path() != NULL ? BTranslationUtils::GetBitmapFile(path.Path(), NULL) : NULL);
		// Too large to keep beside the shown picture, or given up meanwhile: the walk ends
		// without a verdict, and the step reads this entry itself.
		if (fCeiling.refused.load())
			return;
		// A file that changed while it was read tells nothing.
		if (path.Path() != NULL && StampOf(path.Path()) != before)
			return;
		if (bitmap) {
			std::function<bool(const BBitmap&)> prepare;
			{
				std::lock_guard<std::mutex> hold(fLock);
				if (!job->given_up)
					prepare = fPrepare;
			}
			// A step already waiting for it draws it itself, sooner.
			bool drawn = false;
			if (prepare && fQuiet.load())
				drawn = prepare(*bitmap);
			// Drawing ahead has mapped the pages the step shows; a picture not drawn ahead is
			// drawn by the step itself, which then should meet no unmapped page.
			if (!drawn && fQuiet.load() && bitmap->Bits() != NULL)
				MapPages(*bitmap);
		}
		std::lock_guard<std::mutex> hold(fLock);
		if (job->given_up)
			return;
		job->verdicts.push_back(before);
		fChanged.notify_all();
		if (bitmap) {
			job->lastIsPicture = true;
			job->bitmap = std::move(bitmap);
			return;
		}
	}
}

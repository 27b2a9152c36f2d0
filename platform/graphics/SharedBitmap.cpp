#include "graphics/SharedBitmap.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "graphics/Bitmap.h"
#include "support/BandPool.h"

namespace shared_bitmap {

namespace {

// Mapped on 2 MiB boundaries and advised for huge pages: where the kernel gives shared memory
// huge pages on request (shmem_enabled "advise" or above), a 96 MB picture costs 48 faults to
// fill instead of 24,000, and the reader maps it just as cheaply.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;
// The size can never change and no seal can be taken back. Writing is sealed for the future:
// nobody can map the memfd writable or write it any more, and only a mapping made before the
// seal can still write. So the writer seals at once and lets go of its own mapping after the
// picture has been handed over: taking down a large picture's page table costs 15-20 ms at 24
// megapixels in 4 KiB pages, which sealing against every write (F_SEAL_WRITE, refused while
// any writable mapping exists) would put in front of every handing over. The reader takes a
// memfd sealed either way: pixels are only ever drawn, so a writer changing them later could
// change what is shown, never what the reader does, and the size it relies on is sealed.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
constexpr int kWriteSeals = F_SEAL_WRITE | F_SEAL_FUTURE_WRITE;

size_t round_up(size_t n, size_t unit)
{
	return (n + unit - 1) / unit * unit;
}

// A mapping of length bytes of fd starting on a 2 MiB boundary, or nullptr.
void* map_aligned(int fd, size_t length, int protection, int flags)
{
	size_t reserved = length + kHugePage;
	void* raw = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (raw == MAP_FAILED)
		return nullptr;
	uintptr_t start = reinterpret_cast<uintptr_t>(raw);
	uintptr_t aligned = round_up(start, kHugePage);
	void* at = mmap(reinterpret_cast<void*>(aligned), length, protection, flags | MAP_FIXED, fd, 0);
	if (at == MAP_FAILED) {
		munmap(raw, reserved);
		return nullptr;
	}
	if (aligned > start)
		munmap(raw, aligned - start);
	size_t tail = start + reserved - (aligned + length);
	if (tail > 0)
		munmap(reinterpret_cast<void*>(aligned + length), tail);
	madvise(at, length, MADV_HUGEPAGE);
	return at;
}

// Pieces of a large mapping that threads fill at once: the kernel handles each page of shared
// memory on its own (4 KiB where shared memory gets no huge pages), at about a microsecond a
// page on this kind of machine, and different threads' pieces go on in parallel. (Letting go
// of a mapping does not go faster so: the threads' pieces contend, and the whole takes longer.)
constexpr size_t kPiece = kHugePage * 2;

int32 pieces(size_t length)
{
	return int32((length + kPiece - 1) / kPiece);
}

// Makes every page of [bits, bits + length) resident and mapped (`write`: writable), so that the
// one who writes or reads it next takes no fault. Nothing in it changes, even while another
// thread writes it. A kernel without MADV_POPULATE_* (before 5.14) has the pages touched
// instead, each by an atomic no-op on one byte.
void populate(void* bits, size_t length, bool write)
{
	if (madvise(bits, length, write ? MADV_POPULATE_WRITE : MADV_POPULATE_READ) == 0 || errno != EINVAL)
		return;  // where it fails otherwise (memory short), touching would fail the same way
	auto* bytes = static_cast<uint8_t*>(bits);
	for (size_t at = 0; at < length; at += kPage) {
		if (write)
			__atomic_fetch_or(bytes + at, uint8_t(0), __ATOMIC_RELAXED);
		else
			(void)__atomic_load_n(bytes + at, __ATOMIC_RELAXED);
	}
}

// populate over the band pool's threads.
void populate_on_pool(void* bits, size_t length, bool write)
{
	auto* bytes = static_cast<uint8_t*>(bits);
	band_pool::Run(pieces(length), 1, [&](int32 begin, int32 end) {
		size_t from = size_t(begin) * kPiece;
		populate(bytes + from, std::min(length, size_t(end) * kPiece) - from, write);
	});
}

// Lets go of a picture's mapping. Marked first as read at random, the mapping is taken down
// without marking each of its pages accessed on the way, which moves a page already marked to
// the active list under the list's lock: about half of what unmapping a large picture cost, on
// either side (24 megapixels: 16-26 ms against 7-10 for the writer's mapping). Whoever still
// maps the pages keeps their use counted by its own mapping, and the last one frees them.
void let_go(void* bits, size_t length)
{
	madvise(bits, length, MADV_RANDOM);
	munmap(bits, length);
}

// Unmapping a picture the viewer was given takes as long as the kernel needs to let go of
// every page (about 25 ms for 24 megapixels when the helper has closed its end, so that the
// pages are freed too): it is done on a thread of its own, never in the step that replaces the
// picture.
struct Releaser {
	std::mutex lock;
	std::condition_variable wake;
	std::condition_variable drained;
	std::vector<std::pair<void*, size_t>> queue;
	bool busy = false;
	bool started = false;
};

Releaser& releaser()
{
	static Releaser* r = new Releaser;  // never destroyed: bitmaps may outlive static teardown
	return *r;
}

void release_loop(Releaser* r)
{
	std::unique_lock<std::mutex> hold(r->lock);
	for (;;) {
		r->wake.wait(hold, [r] { return !r->queue.empty(); });
		std::vector<std::pair<void*, size_t>> now;
		now.swap(r->queue);
		r->busy = true;
		hold.unlock();
		for (const auto& [bits, length] : now)
			let_go(bits, length);
		hold.lock();
		r->busy = false;
		if (r->queue.empty())
			r->drained.notify_all();
	}
}

void unmap_later(void* bits, size_t length)
{
	if (bits == nullptr)
		return;
	Releaser& r = releaser();
	std::lock_guard<std::mutex> hold(r.lock);
	if (!r.started) {
		try {
			std::thread(release_loop, &r).detach();
			r.started = true;
		} catch (const std::system_error&) {
			let_go(bits, length);  // no thread to be had: let go here
			return;
		}
	}
	r.queue.emplace_back(bits, length);
	r.wake.notify_one();
}

bool valid_space(color_space space)
{
	return space == B_RGB32 || space == B_RGBA32;
}

}  // namespace

void AwaitReleases()
{
	Releaser& r = releaser();
	std::unique_lock<std::mutex> hold(r.lock);
	r.drained.wait(hold, [&r] { return r.queue.empty() && !r.busy; });
}

size_t PixelBytes(int32 width, int32 height)
{
	if (width < 1 || height < 1 || width > BBitmap::kMaxSide || height > BBitmap::kMaxSide
		|| int64(width) * int64(height) > BBitmap::kMaxPixels)
		return 0;
	return size_t(width) * size_t(height) * 4;
}

BBitmap* Create(int32 width, int32 height, color_space space, int* memfd, bool fill)
{
	*memfd = -1;
	size_t bytes = PixelBytes(width, height);
	if (bytes == 0 || !valid_space(space))
		return nullptr;
	int fd = memfd_create("glimmerpix-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0)
		return nullptr;
	size_t length = round_up(bytes, kPage);
	void* bits = nullptr;
	if (ftruncate(fd, off_t(length)) == 0)
		bits = map_aligned(fd, length, PROT_READ | PROT_WRITE, MAP_SHARED);
	if (bits == nullptr) {
		close(fd);
		return nullptr;
	}
	// Fresh shared pages are zero-filled as they are first touched: a few threads fill a large
	// mapping several times faster than the decoder's one thread would as it writes.
	if (fill && length >= kPiece * 2)
		populate_on_pool(bits, length, true);
	*memfd = fd;
	// Deleted once the picture is sealed and sent: its mapping goes on the releaser's thread.
	return new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space, bits, length,
		unmap_later);
}

// Small pieces, so that each part's front moves ahead of its writer in small steps.
constexpr size_t kFillPiece = size_t(1) << 20;
// A writer and a filler at work on the same 2 MiB of pages contend for their page table: each
// region is filled from a little below its top, where its writer begins, and the top last.
constexpr int32 kFillMargin = 2;

struct PageFiller::Job {
	uint8_t* bits = nullptr;
	size_t length = 0;
	int32 regions = 1;
	int32 count = 0;  // pieces
	std::atomic<int32> next{0};
	std::atomic<bool> stop{false};
	std::vector<std::thread> threads;

	// The n-th piece to fill: the regions' first pieces, then their second ones, and so on,
	// each region from kFillMargin pieces below its top (and its top pieces last).
	int32 PieceAt(int32 n) const
	{
		int32 region = n % regions;
		int32 step = n / regions;
		int32 first = int32(int64(count) * region / regions);
		int32 end = int32(int64(count) * (region + 1) / regions);
		int32 size = end - first;
		if (step >= size)
			return -1;
		int32 margin = std::min(kFillMargin, size - 1);
		return first + (step + margin) % size;
	}

	void Fill()
	{
		// Every region has at most ceil(count / regions) pieces; the turns past a short region's
		// end are skipped.
		int32 turns = regions * ((count + regions - 1) / regions);
		for (int32 n; !stop.load(std::memory_order_relaxed) && (n = next.fetch_add(1)) < turns;) {
			int32 piece = PieceAt(n);
			if (piece < 0)
				continue;
			size_t from = size_t(piece) * kFillPiece;
			populate(bits + from, std::min(length, from + kFillPiece) - from, true);
		}
	}
};

void PageFiller::Start(BBitmap* bitmap, int32 threads, int32 regions)
{
	Finish();
	if (bitmap == nullptr || bitmap->Bits() == nullptr)
		return;
	Job* job = new Job;
	job->bits = static_cast<uint8_t*>(bitmap->Bits());
	job->length = size_t(bitmap->BitsLength());
	job->count = int32((job->length + kFillPiece - 1) / kFillPiece);
	job->regions = std::clamp(regions, int32(1), std::max(int32(1), job->count));
	for (int32 i = 0; i < threads; i++) {
		try {
			job->threads.emplace_back(&Job::Fill, job);
		} catch (const std::system_error&) {
			break;
		}
	}
	fJob = job;
}

void PageFiller::Finish()
{
	End(true);
}

void PageFiller::AwaitFilled()
{
	End(false);
}

void PageFiller::End(bool stop)
{
	if (fJob == nullptr)
		return;
	if (stop)
		fJob->stop = true;
	for (std::thread& thread : fJob->threads)
		thread.join();
	delete fJob;
	fJob = nullptr;
}

status_t Seal(int memfd)
{
	return fcntl(memfd, F_ADD_SEALS, kSizeSeals | F_SEAL_FUTURE_WRITE) == 0 ? B_OK : B_ERROR;
}

status_t Map(int memfd, int32 width, int32 height, color_space space, BBitmap** bitmap)
{
	*bitmap = nullptr;
	size_t bytes = PixelBytes(width, height);
	if (bytes == 0 || !valid_space(space))
		return B_BAD_DATA;
	// The seals first: once they hold, the size read next cannot change under the mapping
	// (a shrunk memfd would fault the reader on its next touch of a lost page).
	int seals = fcntl(memfd, F_GET_SEALS);
	if (seals < 0 || (seals & kSizeSeals) != kSizeSeals || (seals & kWriteSeals) == 0)
		return B_BAD_DATA;
	struct stat st;
	if (fstat(memfd, &st) != 0 || st.st_size < 0 || size_t(st.st_size) < bytes)
		return B_BAD_DATA;
	size_t length = round_up(bytes, kPage);
	// Read-only, and mapped page by page as it is drawn: the pages exist already, so a first
	// touch maps the 16 pages around it (the kernel's fault-around) for about what mapping
	// them ahead costs, and pages never drawn (most of a large picture shown at 100 %) are
	// never mapped, nor unmapped later. Mapping every page ahead cost a 24-megapixel step about
	// 15 ms of CPU, and as much again to let go. (A writable private mapping would be
	// populated by copying every page.)
	void* bits = map_aligned(memfd, length, PROT_READ, MAP_SHARED);
	if (bits == nullptr)
		return B_NO_MEMORY;
	*bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space, bits, length,
		unmap_later);
	return (*bitmap)->InitCheck();
}

}  // namespace shared_bitmap

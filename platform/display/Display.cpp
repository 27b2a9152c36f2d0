/*
 * Runs the backend on one display thread and lets other threads reach it through state guarded by
 * fLock. Callers queue commands or record damage and wake the backend; Loop runs the commands,
 * presents the damaged parts of the surfaces, then pumps events, which Deliver passes to the
 * window's handler. A display opens while its starter waits or in the background, where the first
 * Get to take the result publishes it.
 */
#include "display/Display.h"

#include <cstdlib>
#include <future>

#include "display/headless/HeadlessBackend.h"
#include "display/sdl/SdlBackend.h"
#include "support/BandPool.h"

namespace display {

namespace {

// The longest the thread sleeps in the backend without being woken: a safety net only, every
// command wakes it at once.
constexpr int32 kPumpTimeoutMs = 100;
// A surface is filled in bands of at least this many pixels (an eighth of a full-HD window).
constexpr int64 kFillBandPixels = 256 * 1024;
// Damage of one window is kept as separate rectangles up to this many, then folded into one.
constexpr size_t kMaxDamageRects = 8;

// Guards gDisplay and Display::sOpening, of which at most one is set: a display opening in the
// background moves from the second to the first.
std::mutex gStartLock;
Display* gDisplay = nullptr;

std::unique_ptr<Backend> BackendNamed(const std::string& name)
{
	if (name == "headless")
		return MakeHeadlessBackend();
	if (name == "sdl")
		return MakeSdlBackend();
	return nullptr;
}

// Drops a rectangle that a kept one covers, and puts it in the place of one it covers. Otherwise a
// ninth rectangle folds the eight kept ones and itself into one bounding box.
void AddDamage(std::vector<PixelRect>& rects, const PixelRect& rect)
{
	for (PixelRect& r : rects) {
		if (Union(r, rect) == r)
			return;
		if (Union(r, rect) == rect) {
			r = rect;
			return;
		}
	}
	if (rects.size() < kMaxDamageRects) {
		rects.push_back(rect);
		return;
	}
	PixelRect all = rect;
	for (const PixelRect& r : rects)
		all = Union(all, r);
	rects.assign(1, all);
}

}  // namespace

// Edges are summed in 64 bits, as x + width may pass the int32 range. {0, 0, 100, 100} and {90,
// -10, 50, 50} meet from 90 to 100 and from 0 to 40, which gives {90, 0, 10, 40}.
PixelRect Intersect(const PixelRect& a, const PixelRect& b)
{
	int32 x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
	int64 x1 = std::min(int64(a.x) + a.width, int64(b.x) + b.width);
	int64 y1 = std::min(int64(a.y) + a.height, int64(b.y) + b.height);
	if (x1 <= x0 || y1 <= y0)
		return PixelRect{x0, y0, 0, 0};
	return PixelRect{x0, y0, int32(x1 - x0), int32(y1 - y0)};
}

// An empty rectangle is left out, so its position does not stretch the result.
PixelRect Union(const PixelRect& a, const PixelRect& b)
{
	if (a.IsEmpty())
		return b;
	if (b.IsEmpty())
		return a;
	int32 x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
	int64 x1 = std::max(int64(a.x) + a.width, int64(b.x) + b.width);
	int64 y1 = std::max(int64(a.y) + a.height, int64(b.y) + b.height);
	return PixelRect{x0, y0, int32(x1 - x0), int32(y1 - y0)};
}

// Keeps the old pixels where both sizes overlap. The members change only after the fill, which
// still reads the old ones; a failure leaves the surface as it was.
bool Surface::Resize(int32 newWidth, int32 newHeight)
{
	if (newWidth <= 0 || newHeight <= 0)
		return false;
	size_t count = size_t(newWidth) * size_t(newHeight);
	size_t capacity = 0;
	// Small pages: a window's first surface is made at the program's start, where huge pages
	// may have to come from memory that lay free for a while (large_buffer::Pages). They are
	// faulted in by the filling below, which runs in bands on a few threads.
	void* buffer = large_buffer::Allocate(count * sizeof(uint32), &capacity,
		large_buffer::Fill::kOnFirstWrite, large_buffer::Pages::kSmall);
	if (buffer == nullptr)
		return false;
	std::unique_ptr<uint32[], large_buffer::Deleter> fresh(static_cast<uint32*>(buffer),
		large_buffer::Deleter{capacity});
	// At 1920 pixels wide a band is 262144 / 1920 = 136 rows; a width above 262144 still gives one
	// row, not zero.
	int32 bandRows = std::max<int32>(1, int32(kFillBandPixels / newWidth));
	band_pool::Run(newHeight, bandRows, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++) {
			uint32* row = fresh.get() + size_t(y) * size_t(newWidth);
			int32 keep = (y < height) ? std::min(width, newWidth) : 0;
			for (int32 x = 0; x < keep; x++)
				row[x] = Row(y)[x];
			for (int32 x = keep; x < newWidth; x++)
				row[x] = kBackdropPixel;
		}
	});
	pixels = std::move(fresh);
	width = newWidth;
	height = newHeight;
	stride = newWidth * 4;
	return true;
}

Display::Display(std::unique_ptr<Backend> backend) : fBackend(std::move(backend)) {}

namespace {

std::unique_ptr<Backend> ChosenBackend(const std::string& requested, std::string* error)
{
	std::string name = requested;
	if (name.empty()) {
		const char* env = getenv("GLIMMERPIX_BACKEND");
		name = (env != nullptr && env[0] != '\0') ? env : "sdl";
	}
	std::unique_ptr<Backend> backend = BackendNamed(name);
	if (!backend)
		*error = "unknown display backend \"" + name + "\" (use headless or sdl)";
	return backend;
}

}  // namespace

// A display whose backend is being opened on its thread.
struct Display::Opening {
	Display* display = nullptr;
	std::shared_future<status_t> result;
	std::string error;
	std::function<void(const std::string&)> failed;
};

std::shared_ptr<Display::Opening> Display::sOpening;

std::shared_ptr<Display::Opening> Display::Launch(std::unique_ptr<Backend> backend)
{
	auto opening = std::make_shared<Opening>();
	auto* d = new Display(std::move(backend));
	opening->display = d;
	auto opened = std::make_shared<std::promise<status_t>>();
	opening->result = opened->get_future().share();
	Opening* o = opening.get();  // lives until the result has been taken
	d->fThread = std::thread([d, opened, o] {
		status_t status = d->fBackend->Open(&o->error);
		// The screens are read before the result is set, so whoever learns that the display opened
		// also finds Screens filled.
		if (status == B_OK)
			d->RefreshScreens();
		opened->set_value(status);
		if (status == B_OK)
			d->Loop();
	});
	return opening;
}

// Waits for the backend to be open; a display that could not open is taken down again.
Display* Display::FinishOpening(const std::shared_ptr<Opening>& opening)
{
	if (opening->result.get() == B_OK)
		return opening->display;
	// Joined before the delete, because destroying a std::thread that is still joinable ends the
	// program.
	opening->display->fThread.join();
	delete opening->display;
	opening->display = nullptr;
	return nullptr;
}

status_t Display::Start(const std::string& requested, std::string* error)
{
	{
		// An early look that saves making a backend for nothing. The other Start takes the lock
		// itself and checks again, since a display may be started in between.
		std::lock_guard<std::mutex> hold(gStartLock);
		if (gDisplay != nullptr || sOpening != nullptr)
			return B_OK;
	}
	std::unique_ptr<Backend> backend = ChosenBackend(requested, error);
	if (!backend)
		return B_BAD_VALUE;
	return Start(std::move(backend), error);
}

status_t Display::Start(std::unique_ptr<Backend> backend, std::string* error)
{
	std::lock_guard<std::mutex> hold(gStartLock);
	if (gDisplay != nullptr || sOpening != nullptr)
		return B_OK;
	status_t status = backend->Prepare(error);
	if (status != B_OK)
		return status;
	std::shared_ptr<Opening> opening = Launch(std::move(backend));
	gDisplay = FinishOpening(opening);
	if (gDisplay == nullptr) {
		*error = opening->error;
		return B_ERROR;
	}
	return B_OK;
}

// B_OK does not mean that the display opened. That comes out in Get, which calls `failed` on the
// thread of the caller that took the result.
status_t Display::StartInBackground(const std::string& requested, std::string* error,
	std::function<void(const std::string&)> failed)
{
	std::lock_guard<std::mutex> hold(gStartLock);
	if (gDisplay != nullptr || sOpening != nullptr)
		return B_OK;
	std::unique_ptr<Backend> backend = ChosenBackend(requested, error);
	if (!backend)
		return B_BAD_VALUE;
	status_t status = backend->Prepare(error);
	if (status != B_OK)
		return status;
	sOpening = Launch(std::move(backend));
	sOpening->failed = std::move(failed);
	return B_OK;
}

void Display::Stop()
{
	Get();  // a display still connecting is finished first
	Display* d;
	{
		std::lock_guard<std::mutex> hold(gStartLock);
		d = gDisplay;
		gDisplay = nullptr;
	}
	if (d == nullptr)
		return;
	{
		std::lock_guard<std::mutex> hold(d->fLock);
		d->fQuit = true;
	}
	d->fBackend->Wake();
	// The backend is closed only once Loop no longer uses it. Stop must not be called on the
	// display thread, as a thread cannot join itself.
	d->fThread.join();
	d->fBackend->Close();
	delete d;
}

Display* Display::Get()
{
	std::shared_ptr<Opening> opening;
	{
		std::lock_guard<std::mutex> hold(gStartLock);
		if (sOpening == nullptr)
			return gDisplay;
		opening = sOpening;
	}
	opening->result.wait();
	bool failed = false;
	{
		std::lock_guard<std::mutex> hold(gStartLock);
		// The first waiter to get here hands the display over; later ones find it done.
		if (sOpening == opening) {
			sOpening = nullptr;
			gDisplay = FinishOpening(opening);
			failed = gDisplay == nullptr;
		}
		if (!failed)
			return gDisplay;
	}
	// Called without gStartLock, so the callback may itself call Get or a Start. Only the waiter
	// that finished the opening comes here.
	if (opening->failed)
		opening->failed(opening->error);
	return nullptr;
}

const char* Display::BackendName() const
{
	return fBackend->Name();
}

void Display::Queue(std::function<void(Backend&)> command)
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fCommands.push_back(std::move(command));
	}
	fBackend->Wake();
}

// The entry goes in before the command, so the caller can use the id at once. The handler is
// shared, so Deliver can keep it while DestroyWindow erases the entry.
WindowId Display::CreateWindow(const WindowLayout& layout, std::shared_ptr<Surface> surface,
	EventHandler handler)
{
	WindowId id;
	{
		std::lock_guard<std::mutex> hold(fLock);
		id = fNextId++;
		fWindows[id] = WindowEntry{surface, std::make_shared<EventHandler>(std::move(handler))};
	}
	Queue([id, layout](Backend& b) { b.CreateWindow(id, layout); });
	return id;
}

void Display::DestroyWindow(WindowId id)
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fWindows.erase(id);
		fDamage.erase(id);
	}
	// On the display thread this may be a call from inside a handler, with fDeliverLock held by
	// Deliver; taking it again would deadlock.
	if (!IsDisplayThread()) {
		std::lock_guard<std::mutex> waitForHandler(fDeliverLock);
	}
	Queue([id](Backend& b) { b.DestroyWindow(id); });
}

void Display::SetVisible(WindowId id, bool visible)
{
	Queue([id, visible](Backend& b) { b.SetVisible(id, visible); });
}

void Display::SetTitle(WindowId id, const std::string& title)
{
	Queue([id, title](Backend& b) { b.SetTitle(id, title); });
}

void Display::SetPosition(WindowId id, int32 x, int32 y)
{
	Queue([id, x, y](Backend& b) { b.SetPosition(id, x, y); });
}

void Display::SetSize(WindowId id, int32 width, int32 height)
{
	Queue([id, width, height](Backend& b) { b.SetSize(id, width, height); });
}

void Display::SetSizeLimits(WindowId id, int32 minWidth, int32 minHeight, int32 maxWidth,
	int32 maxHeight)
{
	Queue([=](Backend& b) { b.SetSizeLimits(id, minWidth, minHeight, maxWidth, maxHeight); });
}

void Display::Activate(WindowId id)
{
	Queue([id](Backend& b) { b.Activate(id); });
}

void Display::Present(WindowId id, const PixelRect& rect)
{
	if (rect.IsEmpty())
		return;
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (fWindows.find(id) == fWindows.end())
			return;
		AddDamage(fDamage[id], rect);
	}
	fBackend->Wake();
}

void Display::PresentFrom(WindowId id, std::shared_ptr<Surface> pixels, const PixelRect& rect)
{
	if (rect.IsEmpty() || !pixels)
		return;
	Queue([id, pixels = std::move(pixels), rect](Backend& b) {
		std::lock_guard<std::mutex> hold(pixels->lock);
		// Clipped when the command runs, as the surface may have been resized since it was queued.
		PixelRect clipped = Intersect(rect, PixelRect{0, 0, pixels->width, pixels->height});
		if (!clipped.IsEmpty())
			b.Present(id, *pixels, {clipped});
	});
}

std::vector<ScreenInfo> Display::Screens() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fScreens;
}

// Blocks until `fn` has run, which is why the command may capture by reference. The caller must
// not hold a surface's lock: an earlier PresentFrom or pending damage may need it before `fn` gets
// its turn.
void Display::Call(const std::function<void(Backend&)>& fn)
{
	if (IsDisplayThread()) {
		fn(*fBackend);
		return;
	}
	std::promise<void> done;
	std::future<void> finished = done.get_future();
	Queue([&fn, &done](Backend& b) {
		fn(b);
		done.set_value();
	});
	finished.wait();
}

bool Display::IsIdle() const
{
	std::lock_guard<std::mutex> hold(fLock);
	// fBusy stands for work already taken off the queue or the damage list but not finished; it is
	// set under the same lock that takes the work, leaving no gap.
	return fCommands.empty() && fDamage.empty() && !fBusy && !fBackend->HasPendingInput();
}

void Display::Loop()
{
	for (;;) {
		RunCommands();
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (fQuit)
				return;
		}
		PresentDamage();
		{
			std::lock_guard<std::mutex> hold(fLock);
			// Other threads may have added work while damage was presented; going round again
			// keeps Pump from sleeping on it.
			fBusy = !fCommands.empty() || !fDamage.empty();
			if (fBusy)
				continue;
		}
		fBackend->Pump([this](const Event& e) { Deliver(e); }, kPumpTimeoutMs);
		RefreshScreens();
	}
}

void Display::RunCommands()
{
	for (;;) {
		std::function<void(Backend&)> command;
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (fCommands.empty() || fQuit)
				return;
			command = std::move(fCommands.front());
			fCommands.pop_front();
			fBusy = true;
		}
		command(*fBackend);
		fActivity++;
	}
}

void Display::PresentDamage()
{
	std::map<WindowId, std::vector<PixelRect>> damage;
	std::map<WindowId, std::shared_ptr<Surface>> surfaces;
	{
		std::lock_guard<std::mutex> hold(fLock);
		damage.swap(fDamage);
		for (auto& [id, rects] : damage) {
			auto it = fWindows.find(id);
			if (it != fWindows.end())
				surfaces[id] = it->second.surface;
		}
		fBusy = true;
	}
	for (auto& [id, surface] : surfaces) {
		// fLock is free by now: a thread that draws may hold the surface's lock while it calls
		// Present, which takes fLock.
		std::lock_guard<std::mutex> hold(surface->lock);
		PixelRect all{0, 0, surface->width, surface->height};
		std::vector<PixelRect> rects;
		for (const PixelRect& r : damage[id]) {
			// The surface may have shrunk since the damage was recorded: at 800 by 600, {700, 0,
			// 200, 50} becomes {700, 0, 100, 50}.
			PixelRect clipped = Intersect(r, all);
			if (!clipped.IsEmpty())
				rects.push_back(clipped);
		}
		if (!rects.empty())
			fBackend->Present(id, *surface, rects);
		fActivity++;
	}
}

// Drops events for windows no longer registered. The handler runs without fLock, so it can queue
// commands and present.
void Display::Deliver(const Event& event)
{
	std::shared_ptr<EventHandler> handler;
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto it = fWindows.find(event.window);
		if (it == fWindows.end())
			return;
		handler = it->second.handler;
		fBusy = true;
	}
	{
		std::lock_guard<std::mutex> hold(fDeliverLock);
		(*handler)(event);
	}
	fActivity++;
	std::lock_guard<std::mutex> hold(fLock);
	fBusy = false;
}

// Asks the backend before taking fLock; Screens then hands other threads the stored copy without
// reaching the backend.
void Display::RefreshScreens()
{
	std::vector<ScreenInfo> screens = fBackend->Screens();
	std::lock_guard<std::mutex> hold(fLock);
	fScreens = std::move(screens);
}

}  // namespace display

/*
 * Plays the part of a screen in memory: each window is a state record with its own pixel store,
 * and Present copies the damaged parts of a surface into it. Injected events queue up until Pump
 * applies moves and sizes to the record and hands them on. One lock guards windows, events and
 * screen size, so other threads can inject and inspect while the display thread works. A second
 * lock guards the pointer to the running backend, set by Open and cleared by Close.
 */
#include "display/headless/HeadlessBackend.h"

#include <algorithm>
#include <chrono>

#include "display/Display.h"

namespace display {

namespace {
HeadlessBackend* gRunning = nullptr;
std::mutex gRunningLock;
}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend()
{
	return std::make_unique<HeadlessBackend>();
}

// The lock covers only the reading of the pointer; the caller must make sure that the backend
// outlives its use.
HeadlessBackend* RunningHeadlessBackend()
{
	std::lock_guard<std::mutex> hold(gRunningLock);
	return gRunning;
}

HeadlessBackend::HeadlessBackend() = default;

void HeadlessBackend::SetScreenSize(int32 width, int32 height)
{
	std::lock_guard<std::mutex> hold(fLock);
	fScreenWidth = std::max<int32>(1, width);
	fScreenHeight = std::max<int32>(1, height);
}

void HeadlessBackend::Inject(const Event& event)
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fEvents.push_back(event);
		fWoken = true;
	}
	fWakeup.notify_all();
}

// Copies the whole record under the lock, so the caller's picture can't change under it. When the
// window is unknown, `state` is left untouched.
bool HeadlessBackend::GetWindow(WindowId id, WindowState* state) const
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it == fWindows.end())
		return false;
	*state = it->second;
	return true;
}

std::vector<WindowId> HeadlessBackend::Windows() const
{
	std::lock_guard<std::mutex> hold(fLock);
	std::vector<WindowId> ids;
	for (const auto& [id, w] : fWindows)
		ids.push_back(id);
	return ids;
}

status_t HeadlessBackend::Open(std::string* /*error*/)
{
	std::lock_guard<std::mutex> hold(gRunningLock);
	gRunning = this;
	return B_OK;
}

void HeadlessBackend::Close()
{
	std::lock_guard<std::mutex> hold(gRunningLock);
	// A backend opened later may have taken the place; closing this one must not clear that.
	if (gRunning == this)
		gRunning = nullptr;
}

// The caller holds fLock. The frame takes the size asked for, while the stored pixels are clamped
// to 0..kMaxStoredSide a side, so the two can differ.
void HeadlessBackend::ResizePixels(WindowState& w, int32 width, int32 height)
{
	w.layout.frame.width = width;
	w.layout.frame.height = height;
	int32 storedWidth = std::clamp(width, 0, kMaxStoredSide);
	int32 storedHeight = std::clamp(height, 0, kMaxStoredSide);
	if (storedWidth == w.pixelWidth && storedHeight == w.pixelHeight)
		return;
	std::vector<uint32> fresh(size_t(storedWidth) * size_t(storedHeight), kBackdropPixel);
	// Old and new rows differ in length, so each side is indexed by its own width. Going from 4x3
	// to 2x5 keeps two columns of three rows; rows 3 and 4 stay backdrop.
	for (int32 y = 0; y < std::min(storedHeight, w.pixelHeight); y++)
		for (int32 x = 0; x < std::min(storedWidth, w.pixelWidth); x++)
			fresh[size_t(y) * storedWidth + x] = w.pixels[size_t(y) * w.pixelWidth + x];
	w.pixels.swap(fresh);
	w.pixelWidth = storedWidth;
	w.pixelHeight = storedHeight;
}

status_t HeadlessBackend::CreateWindow(WindowId id, const WindowLayout& layout)
{
	std::lock_guard<std::mutex> hold(fLock);
	WindowState& w = fWindows[id];
	w.layout = layout;
	w.layout.frame.width = 0;
	w.layout.frame.height = 0;
	ResizePixels(w, layout.frame.width, layout.frame.height);
	return B_OK;
}

void HeadlessBackend::DestroyWindow(WindowId id)
{
	std::lock_guard<std::mutex> hold(fLock);
	fWindows.erase(id);
}

void HeadlessBackend::SetVisible(WindowId id, bool visible)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it != fWindows.end())
		it->second.visible = visible;
}

void HeadlessBackend::SetTitle(WindowId id, const std::string& title)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it != fWindows.end())
		it->second.layout.title = title;
}

void HeadlessBackend::SetPosition(WindowId id, int32 x, int32 y)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it != fWindows.end()) {
		it->second.layout.frame.x = x;
		it->second.layout.frame.y = y;
	}
}

void HeadlessBackend::SetSize(WindowId id, int32 width, int32 height)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it != fWindows.end())
		ResizePixels(it->second, width, height);
}

void HeadlessBackend::SetSizeLimits(WindowId id, int32 minWidth, int32 minHeight, int32 maxWidth,
	int32 maxHeight)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it == fWindows.end())
		return;
	it->second.minWidth = minWidth;
	it->second.minHeight = minHeight;
	it->second.maxWidth = maxWidth;
	it->second.maxHeight = maxHeight;
}

void HeadlessBackend::Present(WindowId id, Surface& surface, const std::vector<PixelRect>& rects)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWindows.find(id);
	if (it == fWindows.end())
		return;
	WindowState& w = it->second;
	// Surface and stored window can differ in size, so the copy stays inside both. With widths 120
	// and 100, a rectangle at x 90 and 20 wide copies 10 columns.
	PixelRect limit{0, 0, std::min(w.pixelWidth, surface.width), std::min(w.pixelHeight, surface.height)};
	for (const PixelRect& r : rects) {
		PixelRect c = Intersect(r, limit);
		for (int32 y = c.y; y < c.y + c.height; y++) {
			const uint32* from = surface.Row(y);
			uint32* to = w.pixels.data() + size_t(y) * w.pixelWidth;
			for (int32 x = c.x; x < c.x + c.width; x++)
				to[x] = from[x];
		}
	}
}

void HeadlessBackend::Pump(const std::function<void(const Event&)>& deliver, int32 timeoutMs)
{
	std::unique_lock<std::mutex> hold(fLock);
	// The condition is checked before waiting, so a Wake or Inject that came earlier isn't missed.
	// On a timeout the loop below finds no events and nothing is delivered.
	fWakeup.wait_for(hold, std::chrono::milliseconds(timeoutMs),
		[this] { return fWoken || !fEvents.empty(); });
	fWoken = false;
	while (!fEvents.empty()) {
		Event e = std::move(fEvents.front());
		fEvents.pop_front();
		// The record is updated before delivery, so a handler that looks at the window finds the
		// new frame. An event for an unknown window is still delivered.
		auto it = fWindows.find(e.window);
		if (it != fWindows.end()) {
			if (e.kind == EventKind::kResized)
				ResizePixels(it->second, e.width, e.height);
			else if (e.kind == EventKind::kMoved)
				it->second.layout.frame.x = e.left, it->second.layout.frame.y = e.top;
		}
		// Raised before the lock is let go, so HasPendingInput stays true between taking the event
		// off the queue and the end of its handling.
		fDelivering++;
		// The handler runs unlocked, since calls such as Inject or GetWindow take this same lock.
		// The window may be gone afterwards, so `it` isn't used again.
		hold.unlock();
		deliver(e);
		hold.lock();
		fDelivering--;
	}
}

void HeadlessBackend::Wake()
{
	{
		std::lock_guard<std::mutex> hold(fLock);
		fWoken = true;
	}
	fWakeup.notify_all();
}

std::vector<ScreenInfo> HeadlessBackend::Screens()
{
	std::lock_guard<std::mutex> hold(fLock);
	return {ScreenInfo{PixelRect{0, 0, fScreenWidth, fScreenHeight}}};
}

bool HeadlessBackend::HasPendingInput()
{
	std::lock_guard<std::mutex> hold(fLock);
	return !fEvents.empty() || fDelivering > 0;
}

}  // namespace display

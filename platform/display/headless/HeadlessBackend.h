// The headless backend: a virtual screen in memory, for tests. It keeps what a real screen
// would show of each window (its frame, title, visibility, size limits and presented pixels)
// and delivers input that tests inject, on the display thread like real input. Like a screen
// without a window manager, it enforces no size limits: the window kit does that.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "display/DisplayBackend.h"

namespace display {

class HeadlessBackend : public Backend {
public:
	// 1024 by 768 unless a test sets another size.
	static constexpr int32 kDefaultWidth = 1024;
	static constexpr int32 kDefaultHeight = 768;

	struct WindowState {
		WindowLayout layout;  // frame and title as they are now
		bool visible = false;
		int32 minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
		// What has been presented: the frame's size, up to kMaxStoredSide each way.
		std::vector<uint32> pixels;
		int32 pixelWidth = 0, pixelHeight = 0;
	};

	// The window kit never draws more of a window than this (window_port's surface cap).
	static constexpr int32 kMaxStoredSide = 8192;
	HeadlessBackend();

	// Any thread.
	void SetScreenSize(int32 width, int32 height);
	// Queues an event for the display thread to deliver. A kResized or kMoved event first
	// changes the window's frame, as a user's resizing would.
	void Inject(const Event& event);
	bool GetWindow(WindowId id, WindowState* state) const;
	std::vector<WindowId> Windows() const;  // in creation order

	const char* Name() const override { return "headless"; }
	status_t Open(std::string* error) override;
	void Close() override;
	status_t CreateWindow(WindowId id, const WindowLayout& layout) override;
	void DestroyWindow(WindowId id) override;
	void SetVisible(WindowId id, bool visible) override;
	void SetTitle(WindowId id, const std::string& title) override;
	void SetPosition(WindowId id, int32 x, int32 y) override;
	void SetSize(WindowId id, int32 width, int32 height) override;
	void SetSizeLimits(WindowId id, int32 minWidth, int32 minHeight, int32 maxWidth,
		int32 maxHeight) override;
	void Present(WindowId id, Surface& surface, const std::vector<PixelRect>& rects) override;
	void Pump(const std::function<void(const Event&)>& deliver, int32 timeoutMs) override;
	void Wake() override;
	std::vector<ScreenInfo> Screens() override;
	bool HasPendingInput() override;

private:
	static void ResizePixels(WindowState& w, int32 width, int32 height);

	mutable std::mutex fLock;
	std::condition_variable fWakeup;
	bool fWoken = false;
	std::deque<Event> fEvents;
	int32 fDelivering = 0;
	int32 fScreenWidth = kDefaultWidth, fScreenHeight = kDefaultHeight;
	std::map<WindowId, WindowState> fWindows;
};

// The running display's headless backend, or NULL when the display runs another one.
HeadlessBackend* RunningHeadlessBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();

}  // namespace display

// The display thread: it owns the backend, and every backend call happens on it. Other threads
// queue commands, which run in order; input from the backend is handed to the handler each
// window registered, on the display thread (handlers must only post, never lock a looper).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/DisplayBackend.h"

namespace display {

typedef std::function<void(const Event&)> EventHandler;

class Display {
public:
	// Chooses the backend by name: "headless", "sdl", or empty for the GLIMMERPIX_BACKEND
	// variable, else SDL. Starts the thread and opens the backend; on failure nothing runs and
	// `error` holds one line for the user. Starting again while running is B_OK.
	static status_t Start(const std::string& name, std::string* error);
	static status_t Start(std::unique_ptr<Backend> backend, std::string* error);
	// Like Start, but only the backend's quick checks are waited for: the connection is made on
	// the display thread while the caller goes on, and the first Get waits for it. When it
	// fails there, `failed` is called with the line for the user (it is not expected to return).
	static status_t StartInBackground(const std::string& name, std::string* error,
		std::function<void(const std::string&)> failed);
	// Stops the thread and closes the backend. Windows still registered are dropped.
	static void Stop();
	// The running display, or NULL. The pointer stays valid until Stop. While a display started
	// in the background is still connecting, waits for it.
	static Display* Get();

	// Window commands; they return at once and run in order on the display thread.
	WindowId CreateWindow(const WindowLayout& layout, std::shared_ptr<Surface> surface,
		EventHandler handler);
	// After it returns no event handler of the window runs any more (waits for one running).
	void DestroyWindow(WindowId id);
	void SetVisible(WindowId id, bool visible);
	void SetTitle(WindowId id, const std::string& title);
	void SetPosition(WindowId id, int32 x, int32 y);
	void SetSize(WindowId id, int32 width, int32 height);
	void SetSizeLimits(WindowId id, int32 minWidth, int32 minHeight, int32 maxWidth, int32 maxHeight);
	void Activate(WindowId id);
	// Adds damage to the window; damage is folded and presented once per turn of the thread.
	void Present(WindowId id, const PixelRect& rect);
	// Presents `rect` of the window from `pixels` (a picture of the whole window that the
	// caller keeps unchanged until it holds the picture's lock) in place of its surface: for a
	// part drawn ahead, shown while the window copies it into its surface. Runs in order with
	// the other commands.
	void PresentFrom(WindowId id, std::shared_ptr<Surface> pixels, const PixelRect& rect);

	// The screens, as last reported by the backend (main screen first).
	std::vector<ScreenInfo> Screens() const;
	const char* BackendName() const;

	// Runs `fn` on the display thread and waits for it (runs it at once on the display thread).
	void Call(const std::function<void(Backend&)>& fn);
	// True when no command, damage or input is waiting and nothing is being handled.
	bool IsIdle() const;
	// Counts every command run and event handed out, so a settle can tell that nothing moved.
	uint64 Activity() const { return fActivity.load(); }
	bool IsDisplayThread() const { return std::this_thread::get_id() == fThread.get_id(); }
	// Reads the screens from the backend again. On the display thread (through Call).
	void RefreshScreens();

private:
	struct Opening;
	static std::shared_ptr<Opening> sOpening;  // guarded by the start lock
	explicit Display(std::unique_ptr<Backend> backend);
	static std::shared_ptr<Opening> Launch(std::unique_ptr<Backend> backend);
	static Display* FinishOpening(const std::shared_ptr<Opening>& opening);
	void Queue(std::function<void(Backend&)> command);
	void Loop();
	void RunCommands();
	void PresentDamage();
	void Deliver(const Event& event);

	std::unique_ptr<Backend> fBackend;
	std::thread fThread;
	mutable std::mutex fLock;
	std::condition_variable fIdleChanged;
	std::deque<std::function<void(Backend&)>> fCommands;
	std::map<WindowId, std::vector<PixelRect>> fDamage;
	struct WindowEntry {
		std::shared_ptr<Surface> surface;
		std::shared_ptr<EventHandler> handler;
	};
	std::map<WindowId, WindowEntry> fWindows;
	std::vector<ScreenInfo> fScreens;
	WindowId fNextId = 1;
	bool fBusy = false;
	bool fQuit = false;
	std::mutex fDeliverLock;  // held while an event handler runs
	std::atomic<uint64> fActivity{0};
};

}  // namespace display

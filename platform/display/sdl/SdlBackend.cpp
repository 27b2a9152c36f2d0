#include "display/sdl/SdlBackend.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "display/Keys.h"
#include "display/sdl/ComposeCache.h"
#include "display/sdl/ComposeTable.h"
#include "display/sdl/SessionBus.h"
#include "display/sdl/X11Desktop.h"
#include "display/sdl/XErrors.h"
#include "support/BandPool.h"
#include "support/ColorMap.h"
#include "support/Resources.h"

namespace display {

namespace {

// Presenting copies a rectangle in bands of at least this many pixels (an eighth of a
// 1920 x 1080 window) on several threads.
constexpr int64 kCopyBandPixels = 256 * 1024;

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

uint32 KitModifiers(Uint16 mod)
{
	uint32 m = 0;
	if (mod & KMOD_SHIFT)
		m |= B_SHIFT_KEY;
	if (mod & KMOD_CTRL)
		m |= B_CONTROL_KEY | B_COMMAND_KEY;
	if (mod & KMOD_ALT)
		m |= B_OPTION_KEY;
	if (mod & KMOD_CAPS)
		m |= B_CAPS_LOCK;
	if (mod & KMOD_NUM)
		m |= B_NUM_LOCK;
	return m;
}

bool NamedKeyFor(SDL_Keycode sym, NamedKey* key)
{
	switch (sym) {
		case SDLK_HOME: *key = NamedKey::kHome; return true;
		case SDLK_END: *key = NamedKey::kEnd; return true;
		case SDLK_PAGEUP: *key = NamedKey::kPageUp; return true;
		case SDLK_PAGEDOWN: *key = NamedKey::kPageDown; return true;
		case SDLK_LEFT: *key = NamedKey::kLeft; return true;
		case SDLK_RIGHT: *key = NamedKey::kRight; return true;
		case SDLK_UP: *key = NamedKey::kUp; return true;
		case SDLK_DOWN: *key = NamedKey::kDown; return true;
		case SDLK_DELETE: *key = NamedKey::kDelete; return true;
		case SDLK_INSERT: *key = NamedKey::kInsert; return true;
		case SDLK_BACKSPACE: *key = NamedKey::kBackspace; return true;
		case SDLK_RETURN: case SDLK_KP_ENTER: *key = NamedKey::kEnter; return true;
		case SDLK_TAB: *key = NamedKey::kTab; return true;
		case SDLK_ESCAPE: *key = NamedKey::kEscape; return true;
		default: break;
	}
	if (sym >= SDLK_F1 && sym <= SDLK_F12) {
		*key = NamedKey::kFunction;
		return true;
	}
	return false;
}

uint32 ButtonsNow()
{
	Uint32 state = SDL_GetMouseState(nullptr, nullptr);
	uint32 b = 0;
	if (state & SDL_BUTTON_LMASK)
		b |= 1;
	if (state & SDL_BUTTON_RMASK)
		b |= 2;
	if (state & SDL_BUTTON_MMASK)
		b |= 4;
	return b;
}

constexpr const char* kNoDisplay =
	"no display reachable (set DISPLAY or WAYLAND_DISPLAY, or GLIMMERPIX_BACKEND=headless)";
// The viewer places its windows at given positions, which Wayland lets no client do: under a
// Wayland compositor it runs through XWayland.
constexpr const char* kNoWayland =
	"SDL's wayland driver is not supported: windows are placed at given positions, which "
	"Wayland does not allow; unset SDL_VIDEODRIVER to run through XWayland";
constexpr const char* kNoXWayland =
	"this Wayland session offers no XWayland (DISPLAY is not set); the viewer needs X11 or "
	"XWayland";
// How long the start waits for the window manager to tell the size of its decorations.
constexpr int kFrameProbeMs = 250;

// The application's icons, as the window manager's icon property wants them.
std::vector<x11_desktop::Icon> ApplicationIcons()
{
	std::vector<x11_desktop::Icon> icons;
	const app_resource_table* resources = current_app_resources();
	if (resources == nullptr)
		return icons;
	auto add = [&](const uint8* indices, int side) {
		if (indices == nullptr)
			return;
		x11_desktop::Icon icon;
		icon.width = icon.height = side;
		icon.pixels.resize(size_t(side) * side);
		color_map_expand(indices, icon.pixels.size(), icon.pixels.data());
		icons.push_back(std::move(icon));
	};
	add(resources->mini_icon, 16);
	add(resources->large_icon, 32);
	return icons;
}

class SdlBackend : public Backend {
public:
	const char* Name() const override { return "sdl"; }

	// Only the environment is read (and the Compose cache or table and the session bus named)
	// here: every SDL call is made on the display thread.
	status_t Prepare(std::string* error) override
	{
		compose_cache::Choose(program_invocation_short_name);
		compose_table::Choose(program_invocation_short_name);
		session_bus::Choose();
		if (const char* driver = getenv("SDL_VIDEODRIVER"); driver != nullptr) {
			if (strstr(driver, "wayland") != nullptr) {
				*error = kNoWayland;
				return B_ERROR;
			}
			return B_OK;
		}
		if (Named("DISPLAY"))
			return B_OK;
		*error = Named("WAYLAND_DISPLAY") ? kNoXWayland : kNoDisplay;
		return B_ERROR;
	}

	status_t Open(std::string* error) override
	{
		SDL_LogSetOutputFunction(SilentLog, nullptr);
		// Presenting through the window surface without GL is several times faster for a
		// viewer's full-window updates.
		SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
		SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
		SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		if (!ChooseDriver()) {
			*error = kNoDisplay;
			return B_ERROR;
		}
		// SDL keeps the handler it finds and puts it back when it shuts down, after which the
		// X connection is closed and any error still queued on it is handled: ours is the one
		// it must find, or a late error about a window that is gone ends the program there.
		IgnoreXProtocolErrors();
		if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
			// A display was named but could not be opened: SDL's reason goes on the same line.
			const char* why = SDL_GetError();
			*error = std::string(kNoDisplay) + (why != nullptr && why[0] != '\0' ? std::string(": ") + why : "");
			return B_ERROR;
		}
		const char* driver = SDL_GetCurrentVideoDriver();
		if (getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr && strcmp(driver, "x11") != 0) {
			// Only a desktop counts as a display unless the user named another driver.
			SDL_Quit();
			*error = kNoDisplay;
			return B_ERROR;
		}
		if (driver != nullptr && strcmp(driver, "x11") == 0) {
			IgnoreXProtocolErrors();
			OpenDesktop();
		}
		fWakeEvent = SDL_RegisterEvents(1);
		fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
		SDL_StartTextInput();
		return B_OK;
	}

	void Close() override
	{
		for (auto& [id, w] : fWindows)
			SDL_DestroyWindow(w);
		fWindows.clear();
		fIds.clear();
		x11_desktop::CloseDesktop(fDesktop);
		fDesktop = nullptr;
		fX = nullptr;
		fXSocket.store(-1);
		SDL_Quit();
		if (fWakeFd >= 0)
			close(fWakeFd);
		fWakeFd = -1;
	}

	// The desktop's own connection: the window manager's work area and the decorations it
	// adds, read at the start and again whenever a window of ours is shown, moved or resized.
	void OpenDesktop()
	{
		fDesktop = x11_desktop::OpenDesktop();
		if (fDesktop == nullptr)
			return;
		fWindowManager = x11_desktop::WindowManagerRuns(fDesktop);
		if (fWindowManager)
			fExtentsKnown = x11_desktop::ProbeFrameExtents(fDesktop, kFrameProbeMs, &fExtents);
		ReadWorkArea();
	}

	void ReadWorkArea()
	{
		if (fDesktop != nullptr)
			fHasWorkArea = x11_desktop::WorkArea(fDesktop, &fWorkArea);
	}

	// A normal window of ours that the window manager framed tells the decorations as they
	// are now (a theme may have changed them since the start).
	void ReadFrameOf(Uint32 sdlId)
	{
		ReadWorkArea();
		if (fDesktop == nullptr || !fWindowManager || fPopups.count(sdlId) != 0)
			return;
		void* display = nullptr;
		unsigned long xwindow = 0;
		x11_desktop::Extents extents;
		if (x11_desktop::Handles(SDL_GetWindowFromID(sdlId), &display, &xwindow)
			&& x11_desktop::FrameExtents(fDesktop, xwindow, &extents)) {
			fExtents = extents;
			fExtentsKnown = true;
		}
	}

	status_t CreateWindow(WindowId id, const WindowLayout& layout) override
	{
		Uint32 flags = SDL_WINDOW_HIDDEN;
		if (layout.resizable && layout.kind == WindowKind::kNormal)
			flags |= SDL_WINDOW_RESIZABLE;
		if (layout.kind == WindowKind::kBorderless)
			flags |= SDL_WINDOW_BORDERLESS;
		if (layout.kind == WindowKind::kPopupMenu)
			flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
		SDL_Window* w = SDL_CreateWindow(layout.title.c_str(), layout.frame.x, layout.frame.y,
			std::max(1, layout.frame.width), std::max(1, layout.frame.height), flags);
		if (w == nullptr)
			return B_ERROR;
		fWindows[id] = w;
		fIds[SDL_GetWindowID(w)] = id;
		void* display = nullptr;
		unsigned long xwindow = 0;
		if (x11_desktop::Handles(w, &display, &xwindow)) {
			if (fX == nullptr && fWakeFd >= 0) {
				fX = display;
				fXSocket.store(x11_desktop::ConnectionOf(display));
			}
			x11_desktop::UseStaticGravity(display, xwindow);
			// Task bars group windows by their program: the executable's name, as the
			// desktop entry names it.
			x11_desktop::SetClass(display, xwindow, program_invocation_short_name);
			x11_desktop::SetTitle(display, xwindow, layout.title);
			if (layout.kind != WindowKind::kPopupMenu) {
				if (fIcons.empty())
					fIcons = ApplicationIcons();
				x11_desktop::SetIcons(display, xwindow, fIcons);
			}
		}
		fKnownSize[SDL_GetWindowID(w)] = {std::max(1, layout.frame.width), std::max(1, layout.frame.height)};
		if (layout.kind == WindowKind::kPopupMenu)
			fPopups.insert(SDL_GetWindowID(w));
		return B_OK;
	}

	void DestroyWindow(WindowId id) override
	{
		SDL_Window* w = Find(id);
		if (w == nullptr)
			return;
		Uint32 sdlId = SDL_GetWindowID(w);
		bool hadFocus = SDL_GetKeyboardFocus() == w;
		fIds.erase(sdlId);
		fWindows.erase(id);
		SDL_DestroyWindow(w);
		if (fLastFocused == sdlId)
			fLastFocused = 0;
		fMapExposePending.erase(sdlId);
		fPresented.erase(sdlId);
		fKnownSize.erase(sdlId);
		bool popup = fPopups.erase(sdlId) != 0;
		std::erase(fFocusHistory, sdlId);
		if (hadFocus)
			popup ? ReturnFocusFromPopup() : ReturnFocusAfter(sdlId);
	}

	void SetVisible(WindowId id, bool visible) override
	{
		SDL_Window* w = Find(id);
		if (w == nullptr)
			return;
		bool hadFocus = !visible && SDL_GetKeyboardFocus() == w;
		if (visible)
			PrepareSurface(w);
		visible ? SDL_ShowWindow(w) : SDL_HideWindow(w);
		if (visible)
			fMapExposePending.insert(SDL_GetWindowID(w));
		if (hadFocus)
			fPopups.count(SDL_GetWindowID(w)) != 0 ? ReturnFocusFromPopup()
												   : ReturnFocusAfter(SDL_GetWindowID(w));
	}

	// A window about to be shown gets its surface now (shared memory made and attached by the
	// server), while the kit draws what it will show; the first present finds it ready.
	void PrepareSurface(SDL_Window* w)
	{
		if (fPresented.count(SDL_GetWindowID(w)) == 0)
			(void)SDL_GetWindowSurface(w);
	}

	// A pop-up menu takes the keyboard while it is open. Without a window manager nobody hands
	// the focus back when it goes, and keys would reach no window at all: give it back to the
	// window that had it last.
	void ReturnFocusFromPopup()
	{
		if (fLastFocused == 0)
			return;
		if (SDL_Window* owner = SDL_GetWindowFromID(fLastFocused)) {
			SDL_RaiseWindow(owner);
			SDL_SetWindowInputFocus(owner);
		}
	}

	// Without a window manager the keyboard goes nowhere once the focused window (the about
	// box, the open panel) goes: it returns to the window that had it before, if still shown.
	// A window manager does this itself, by its own rules.
	void ReturnFocusAfter(Uint32 gone)
	{
		if (fWindowManager)
			return;
		for (auto it = fFocusHistory.rbegin(); it != fFocusHistory.rend(); ++it) {
			SDL_Window* w = *it == gone ? nullptr : SDL_GetWindowFromID(*it);
			if (w == nullptr || (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) == 0)
				continue;
			SDL_RaiseWindow(w);
			SDL_SetWindowInputFocus(w);
			return;
		}
	}

	void SetTitle(WindowId id, const std::string& title) override
	{
		SDL_Window* w = Find(id);
		if (w == nullptr)
			return;
		SDL_SetWindowTitle(w, title.c_str());
		void* display = nullptr;
		unsigned long xwindow = 0;
		if (x11_desktop::Handles(w, &display, &xwindow))
			x11_desktop::SetTitle(display, xwindow, title);
	}

	void SetPosition(WindowId id, int32 x, int32 y) override
	{
		SDL_Window* w = Find(id);
		if (w == nullptr)
			return;
		// SDL moves the decorated frame by the decorations it last read, which lands the
		// content wrong under static gravity once a window manager framed the window: a shown
		// window is moved by its content's place. One never shown has no decorations yet, and
		// SDL must know where to map it.
		void* display = nullptr;
		unsigned long xwindow = 0;
		if ((SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0 && x11_desktop::Handles(w, &display, &xwindow))
			x11_desktop::MoveContentTo(display, xwindow, x, y);
		else
			SDL_SetWindowPosition(w, x, y);
	}

	void SetSize(WindowId id, int32 width, int32 height) override
	{
		if (SDL_Window* w = Find(id)) {
			fPresented.erase(SDL_GetWindowID(w));
			fKnownSize[SDL_GetWindowID(w)] = {std::max(1, width), std::max(1, height)};
			SDL_SetWindowSize(w, std::max(1, width), std::max(1, height));
		}
	}

	void SetSizeLimits(WindowId id, int32 minWidth, int32 minHeight, int32 maxWidth,
		int32 maxHeight) override
	{
		SDL_Window* w = Find(id);
		if (w == nullptr)
			return;
		minWidth = std::max(1, minWidth), minHeight = std::max(1, minHeight);
		maxWidth = std::max(minWidth, maxWidth), maxHeight = std::max(minHeight, maxHeight);
		void* display = nullptr;
		unsigned long xwindow = 0;
		if ((SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE) != 0
			&& x11_desktop::Handles(w, &display, &xwindow)) {
			// The window manager reads the limits from the hints; the kit enforces them itself.
			x11_desktop::SetSizeLimits(display, xwindow, minWidth, minHeight, maxWidth, maxHeight);
			return;
		}
		SDL_SetWindowMinimumSize(w, minWidth, minHeight);
		SDL_SetWindowMaximumSize(w, maxWidth, maxHeight);
	}

	void Activate(WindowId id) override
	{
		if (SDL_Window* w = Find(id))
			SDL_RaiseWindow(w);
	}

	void Present(WindowId id, Surface& surface, const std::vector<PixelRect>& rects) override
	{
		SDL_Window* w = Find(id);
		if (w == nullptr)
			return;
		// Fetched every time: SDL replaces the window surface after a resize.
		SDL_Surface* target = SDL_GetWindowSurface(w);
		if (target == nullptr)
			return;
		PixelRect limit{0, 0, std::min(target->w, surface.width), std::min(target->h, surface.height)};
		std::vector<SDL_Rect> updated;
		for (const PixelRect& r : rects) {
			PixelRect c = Intersect(r, limit);
			if (c.IsEmpty())
				continue;
			CopyRect(surface, target, c);
			updated.push_back(SDL_Rect{c.x, c.y, c.width, c.height});
		}
		if (!updated.empty())
			SDL_UpdateWindowSurfaceRects(w, updated.data(), int(updated.size()));
		// Only a present of the whole surface leaves a full picture in SDL's copy.
		if (updated.size() == 1 && updated[0].x == 0 && updated[0].y == 0
			&& updated[0].w == target->w && updated[0].h == target->h)
			fPresented.insert(SDL_GetWindowID(w));
	}

	void Pump(const std::function<void(const Event&)>& deliver, int32 timeoutMs) override
	{
		SDL_Event e;
		int socket = fXSocket.load();
		if (socket < 0) {
			if (!SDL_WaitEventTimeout(&e, timeoutMs))
				return;
		} else if (!SDL_PollEvent(&e)) {
			// The X connection and the wake-up descriptor are waited on here: SDL would be
			// woken through a message sent to itself by way of the X server, a round trip on
			// every command. Events that calls on the connection have queued already are
			// taken at once.
			if (!x11_desktop::EventsQueued(fX)) {
				pollfd fds[2] = {{socket, POLLIN, 0}, {fWakeFd, POLLIN, 0}};
				(void)poll(fds, 2, timeoutMs);
			}
			DrainWakes();
			if (!SDL_PollEvent(&e))
				return;
		}
		DrainWakes();
		do
			Translate(e, deliver);
		while (SDL_PollEvent(&e));
	}

	void Wake() override
	{
		if (fWakeFd >= 0) {
			uint64_t one = 1;
			(void)!write(fWakeFd, &one, sizeof(one));
			if (fXSocket.load() >= 0)
				return;
		}
		// Before the first window SDL waits on its own.
		SDL_Event e;
		SDL_zero(e);
		e.type = fWakeEvent;
		SDL_PushEvent(&e);
	}

	// Each screen as far as a window's content can use it: within the work area, less the
	// decorations a window gets, where the window manager tells them; else the whole screen.
	std::vector<ScreenInfo> Screens() override
	{
		std::vector<ScreenInfo> screens;
		int count = SDL_GetNumVideoDisplays();
		for (int i = 0; i < count; i++) {
			SDL_Rect r;
			if (SDL_GetDisplayBounds(i, &r) != 0)
				continue;
			PixelRect usable{r.x, r.y, r.w, r.h};
			if (fHasWorkArea) {
				PixelRect inside = Intersect(usable,
					PixelRect{fWorkArea.x, fWorkArea.y, fWorkArea.width, fWorkArea.height});
				if (!inside.IsEmpty())
					usable = inside;
			}
			if (fExtentsKnown) {
				PixelRect less{usable.x + fExtents.left, usable.y + fExtents.top,
					usable.width - fExtents.left - fExtents.right,
					usable.height - fExtents.top - fExtents.bottom};
				if (!less.IsEmpty())
					usable = less;
			}
			screens.push_back(ScreenInfo{usable});
		}
		return screens;
	}

private:
	// Points SDL at the desktop the environment names, so that it tries nothing else (and
	// prints nothing about what it could not reach). False when the environment names none.
	static bool Named(const char* variable)
	{
		const char* value = getenv(variable);
		return value != nullptr && value[0] != '\0';
	}

	static bool ChooseDriver()
	{
		if (getenv("SDL_VIDEODRIVER") != nullptr)
			return true;
		bool x11 = Named("DISPLAY");
		bool wayland = Named("WAYLAND_DISPLAY");
		(void)wayland;  // refused in Prepare when it is all there is
		if (x11)
			SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
		return x11;
	}

	SDL_Window* Find(WindowId id)
	{
		auto it = fWindows.find(id);
		return it == fWindows.end() ? nullptr : it->second;
	}

	WindowId IdOf(Uint32 sdlWindow)
	{
		auto it = fIds.find(sdlWindow);
		return it == fIds.end() ? kNoWindow : it->second;
	}

	static void CopyRect(Surface& from, SDL_Surface* to, const PixelRect& c)
	{
		const SDL_PixelFormat* f = to->format;
		bool sameLayout = f->BytesPerPixel == 4 && f->Rmask == 0x00ff0000 && f->Gmask == 0x0000ff00
			&& f->Bmask == 0x000000ff;
		if (SDL_MUSTLOCK(to))
			SDL_LockSurface(to);
		uint8* base = static_cast<uint8*>(to->pixels);
		if (sameLayout) {
			auto copyRows = [&](int32 begin, int32 end) {
				for (int32 y = begin; y < end; y++)
					memcpy(base + size_t(y) * to->pitch + size_t(c.x) * 4, from.Row(y) + c.x,
						size_t(c.width) * 4);
			};
			// A window-sized copy is bound by one core's memory bandwidth: a few threads share
			// it. Smaller ones are not worth handing out.
			band_pool::Run(c.height, std::max<int32>(1, int32(kCopyBandPixels / std::max(1, c.width))),
				[&](int32 begin, int32 end) { copyRows(c.y + begin, c.y + end); });
		} else {
			SDL_ConvertPixels(c.width, c.height, SDL_PIXELFORMAT_ARGB8888, from.Row(c.y) + c.x,
				from.stride, f->format, base + size_t(c.y) * to->pitch + size_t(c.x) * f->BytesPerPixel,
				to->pitch);
		}
		if (SDL_MUSTLOCK(to))
			SDL_UnlockSurface(to);
	}

	void Translate(const SDL_Event& e, const std::function<void(const Event&)>& deliver)
	{
		switch (e.type) {
			case SDL_WINDOWEVENT: TranslateWindowEvent(e.window, deliver); break;
			case SDL_KEYDOWN: TranslateKey(e.key, deliver); break;
			case SDL_TEXTINPUT: TranslateText(e.text, deliver); break;
			case SDL_MOUSEBUTTONDOWN:
			case SDL_MOUSEBUTTONUP: {
				Event out;
				out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::kMouseDown : EventKind::kMouseUp;
				out.window = IdOf(e.button.windowID);
				out.x = float(e.button.x);
				out.y = float(e.button.y);
				out.buttons = ButtonsNow();
				out.clicks = e.button.clicks;
				out.modifiers = KitModifiers(SDL_GetModState());
				deliver(out);
				break;
			}
			case SDL_MOUSEMOTION: {
				Event out;
				out.kind = EventKind::kMouseMoved;
				out.window = IdOf(e.motion.windowID);
				out.x = float(e.motion.x);
				out.y = float(e.motion.y);
				out.buttons = ButtonsNow();
				out.modifiers = KitModifiers(SDL_GetModState());
				deliver(out);
				break;
			}
			case SDL_MOUSEWHEEL: {
				Event out;
				out.kind = EventKind::kMouseWheel;
				out.window = IdOf(e.wheel.windowID);
				out.x = float(e.wheel.mouseX);
				out.y = float(e.wheel.mouseY);
				// Notches; a wheel turned away from the user scrolls up, as a negative delta.
				out.wheelX = float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.x : e.wheel.x);
				out.wheelY = float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y);
				out.buttons = ButtonsNow();
				out.modifiers = KitModifiers(SDL_GetModState());
				deliver(out);
				break;
			}
			case SDL_DROPBEGIN: fDropping = true; fDrop.paths.clear(); break;
			case SDL_DROPFILE: {
				if (e.drop.file != nullptr) {
					fDrop.paths.push_back(e.drop.file);
					SDL_free(e.drop.file);
				}
				fDrop.window = IdOf(e.drop.windowID);
				if (!fDropping)
					FinishDrop(deliver);
				break;
			}
			case SDL_DROPCOMPLETE: FinishDrop(deliver); break;
			default: break;
		}
	}

	void DrainWakes()
	{
		uint64_t count = 0;
		if (fWakeFd >= 0)
			(void)!read(fWakeFd, &count, sizeof(count));
	}

	void FinishDrop(const std::function<void(const Event&)>& deliver)
	{
		fDropping = false;
		if (fDrop.paths.empty())
			return;
		fDrop.kind = EventKind::kDrop;
		deliver(fDrop);
		fDrop = Event();
	}

	void TranslateWindowEvent(const SDL_WindowEvent& w, const std::function<void(const Event&)>& deliver)
	{
		Event out;
		out.window = IdOf(w.windowID);
		switch (w.event) {
			case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::kCloseRequested; break;
			case SDL_WINDOWEVENT_MOVED:
				ReadFrameOf(w.windowID);
				out.kind = EventKind::kMoved;
				out.left = w.data1;
				out.top = w.data2;
				break;
			case SDL_WINDOWEVENT_SHOWN:
				ReadFrameOf(w.windowID);
				return;
			case SDL_WINDOWEVENT_SIZE_CHANGED: {
				fPresented.erase(w.windowID);  // SDL makes its surface afresh
				// The size the kit asked for, or had already, coming back (as on mapping):
				// nothing changed on the screen and nothing needs drawing.
				std::pair<int, int> size{w.data1, w.data2};
				auto known = fKnownSize.find(w.windowID);
				if (known != fKnownSize.end() && known->second == size)
					return;
				fKnownSize[w.windowID] = size;
				out.kind = EventKind::kResized;
				out.width = w.data1;
				out.height = w.data2;
				break;
			}
			case SDL_WINDOWEVENT_FOCUS_GAINED:
				if (fPopups.count(w.windowID) == 0) {
					fLastFocused = w.windowID;
					std::erase(fFocusHistory, w.windowID);
					fFocusHistory.push_back(w.windowID);
				}
				[[fallthrough]];
			case SDL_WINDOWEVENT_FOCUS_LOST:
				out.kind = EventKind::kActivated;
				out.active = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
				break;
			case SDL_WINDOWEVENT_MAXIMIZED:
				// The kit's zoom control decides the zoomed size (the zoom limits).
				if (SDL_Window* sw = SDL_GetWindowFromID(w.windowID))
					SDL_RestoreWindow(sw);
				out.kind = EventKind::kZoomRequested;
				break;
			case SDL_WINDOWEVENT_EXPOSED: {
				SDL_Window* sw = SDL_GetWindowFromID(w.windowID);
				if (sw == nullptr || fMapExposePending.erase(w.windowID) != 0)
					return;
				// What X lost is still in the window's surface here: it is put back without
				// the kit drawing anything again.
				if (fPresented.count(w.windowID) != 0) {
					SDL_UpdateWindowSurface(sw);
					return;
				}
				// Everything must be shown again: the kit's damage does not cover it.
				out.kind = EventKind::kResized;
				SDL_GetWindowSize(sw, &out.width, &out.height);
				break;
			}
			default: return;
		}
		deliver(out);
	}

	void TranslateKey(const SDL_KeyboardEvent& k, const std::function<void(const Event&)>& deliver)
	{
		WindowId window = IdOf(k.windowID);
		uint32 mods = KitModifiers(k.keysym.mod);
		fLastScanCode = int32(k.keysym.scancode);
		NamedKey named;
		Event out;
		if (NamedKeyFor(k.keysym.sym, &named)) {
			out = NamedKeyEvent(window, named, mods);
			out.key = int32(k.keysym.scancode);
		} else if ((mods & B_CONTROL_KEY) != 0 && CtrlKeyCharacter(k) != 0) {
			// With Ctrl held the text event is not taken (it may not come): the character is
			// read here, so that the shortcut, or what the key types, arrives once.
			out = CommandKeyEvent(window, CtrlKeyCharacter(k), int32(k.keysym.scancode), mods);
		} else {
			return;
		}
		out.repeat = k.repeat != 0;
		deliver(out);
	}

	// What a key types with Ctrl held, as without it: the keypad's + - * as the main keys, and
	// a shifted character (Shift and = giving +) from the text event that SDL queues right
	// behind the key where the system still types one; else the key's own character. 0 for a
	// key that types nothing.
	static char CtrlKeyCharacter(const SDL_KeyboardEvent& k)
	{
		switch (k.keysym.sym) {
			case SDLK_KP_PLUS: return '+';
			case SDLK_KP_MINUS: return '-';
			case SDLK_KP_MULTIPLY: return '*';
			default: break;
		}
		if (k.keysym.sym < 0x20 || k.keysym.sym >= 0x7f)
			return 0;
		SDL_Event next;
		if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1
			&& next.type == SDL_TEXTINPUT && next.text.windowID == k.windowID) {
			unsigned char typed = static_cast<unsigned char>(next.text.text[0]);
			if (typed >= 0x20 && typed < 0x7f && next.text.text[1] == '\0')
				return char(typed);
		}
		return char(k.keysym.sym);
	}

	void TranslateText(const SDL_TextInputEvent& t, const std::function<void(const Event&)>& deliver)
	{
		uint32 mods = KitModifiers(SDL_GetModState());
		if ((mods & B_CONTROL_KEY) != 0)
			return;  // the key-down event carried it
		deliver(TextKeyEvent(IdOf(t.windowID), t.text, fLastScanCode, mods));
	}

	std::map<WindowId, SDL_Window*> fWindows;
	std::map<Uint32, WindowId> fIds;
	std::set<Uint32> fPopups;  // SDL ids of pop-up menu windows
	// SDL ids of windows just mapped, whose first exposure is still to come: every showing is
	// followed by a full present of the window, made after the mapping, which already covers it.
	std::set<Uint32> fMapExposePending;
	std::set<Uint32> fPresented;  // SDL ids of windows whose surface holds a full picture
	std::map<Uint32, std::pair<int, int>> fKnownSize;  // the size each window has or was given
	Uint32 fLastFocused = 0;   // SDL id of the ordinary window that last had the keyboard
	std::vector<Uint32> fFocusHistory;  // ordinary windows in the order they took the keyboard
	void* fDesktop = nullptr;  // the backend's own X connection, for the desktop's properties
	bool fWindowManager = false;
	bool fHasWorkArea = false, fExtentsKnown = false;
	x11_desktop::Area fWorkArea;
	x11_desktop::Extents fExtents;
	std::vector<x11_desktop::Icon> fIcons;
	Uint32 fWakeEvent = 0;
	int fWakeFd = -1;  // eventfd: other threads wake the display thread through it
	void* fX = nullptr;  // SDL's X connection, once a window tells it
	std::atomic<int> fXSocket{-1};  // its socket: from then on Pump waits on it itself
	int32 fLastScanCode = 0;
	bool fDropping = false;
	Event fDrop;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend()
{
	return std::make_unique<SdlBackend>();
}

}  // namespace display

/*
 * Drives windows on a virtual screen. Input helpers build a display event, and Inject stamps it
 * with the window's id and hands it to the headless backend; the readers ask the same backend for
 * a window's frame, title or pixels. Both go through Headless(), which starts the display at first
 * use and gives null after a recorded test failure, so that helpers then do nothing or return
 * empty results. No input helper calls settle(); a test does so between giving input and checking
 * its effect.
 */
#include "testing/Testing.h"

#include <chrono>
#include <cstdio>

#include "app/Looper.h"
#include "app/Settle.h"
#include "display/Display.h"
#include "display/headless/HeadlessBackend.h"
#include "interface/Window.h"
#include "interface/WindowPort.h"

// The window kit lets tests see its display window through this friend.
struct window_testing {
	static display::WindowId IdOf(BWindow* window) { return window->fPort->id; }
	static void GetLimits(BWindow* w, gptest::Limits* l)
	{
		w->GetSizeLimits(&l->minWidth, &l->maxWidth, &l->minHeight, &l->maxHeight);
		w->GetZoomLimits(&l->zoomWidth, &l->zoomHeight);
	}
};

namespace gptest {

namespace {

bigtime_t Now()
{
	using namespace std::chrono;
	// The steady clock, so that a change of the system's time neither shortens nor stretches a
	// deadline.
	return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string CurrentTestName()
{
	const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
	if (info == nullptr)
		return "(outside a test)";
	return std::string(info->test_suite_name()) + "." + info->name();
}

display::HeadlessBackend* Headless()
{
	// Each helper comes through here, so a test needs no set-up call of its own.
	if (!UseHeadless())
		return nullptr;
	return display::RunningHeadlessBackend();
}

// Waits for the display thread alone to be idle.
bool DisplayIdle(bigtime_t deadline)
{
	display::Display* d = display::Display::Get();
	if (d == nullptr)
		return true;
	// The deadline is looked at only while the display is busy: one found idle counts as idle even
	// when the time is up. A round trip already begun is not cut short.
	while (!d->IsIdle()) {
		if (Now() > deadline)
			return false;
		// A round trip through the display thread: returns once it has run what was queued.
		d->Call([](display::Backend&) {});
		std::this_thread::yield();
	}
	return true;
}

void Inject(BWindow* window, display::Event event)
{
	display::HeadlessBackend* h = Headless();
	if (h == nullptr || window == nullptr)
		return;
	// The event is taken by value so that the id can be filled in here; callers may leave it unset
	// or pass kNoWindow.
	event.window = window_testing::IdOf(window);
	h->Inject(event);
}

display::Event MouseEvent(BWindow* window, display::EventKind kind, BPoint screenWhere,
	uint32 buttons, int32 clicks)
{
	// Tests speak in screen coordinates, the event in those of the window's content. With the
	// frame's left edge at 100, a screen x of 130 becomes 30.
	ScreenWindow on = WindowOnScreen(window);
	display::Event e;
	e.kind = kind;
	e.x = screenWhere.x - on.frame.left;
	e.y = screenWhere.y - on.frame.top;
	e.buttons = buttons;
	e.clicks = clicks;
	return e;
}

}  // namespace

bool UseHeadless()
{
	if (display::Display::Get() == nullptr) {
		std::string error;
		if (display::Display::Start("headless", &error) != B_OK) {
			ADD_FAILURE() << "the headless display does not start: " << error;
			return false;
		}
	}
	// A display that was already running may have another backend, on which none of these helpers
	// could work.
	if (display::RunningHeadlessBackend() == nullptr) {
		ADD_FAILURE() << "the display runs the " << display::Display::Get()->BackendName()
					  << " backend, not the headless one";
		return false;
	}
	return true;
}

bool settle(bigtime_t timeout)
{
	bigtime_t deadline = Now() + timeout;
	display::Display* d = display::Display::Get();
	for (;;) {
		// The counter is read before the waits. If it has moved by the end, the display did
		// something meanwhile that may have given a looper new work, so the round is repeated;
		// only a round that leaves it unchanged counts as quiet.
		uint64 before = d != nullptr ? d->Activity() : 0;
		bigtime_t left = std::max<bigtime_t>(0, deadline - Now());
		// Loopers are waited for on both sides of the display: they can queue drawing for it, and
		// it can send events to them. All three waits share one deadline, and the time left is
		// held at zero so that it never goes negative.
		bool idle = settle_loopers(left) && DisplayIdle(deadline)
			&& settle_loopers(std::max<bigtime_t>(0, deadline - Now()));
		if (!idle) {
			ADD_FAILURE() << "settle() timed out in " << CurrentTestName()
						  << ": a looper or the display kept working";
			return false;
		}
		if (d == nullptr || d->Activity() == before)
			return true;
	}
}

void SetScreenSize(int32 width, int32 height)
{
	display::HeadlessBackend* h = Headless();
	if (h == nullptr)
		return;
	h->SetScreenSize(width, height);
	display::Display* d = display::Display::Get();
	// The refresh runs on the display's thread, and Call returns once it is done, so the new size
	// is known before this function returns.
	d->Call([d](display::Backend&) { d->RefreshScreens(); });
}

ScreenWindow WindowOnScreen(BWindow* window)
{
	ScreenWindow result;
	display::HeadlessBackend* h = Headless();
	display::HeadlessBackend::WindowState state;
	// Without a backend, a window or a state for its id, the result keeps exists false, which
	// tells it from a window that is merely hidden.
	if (h == nullptr || window == nullptr || !h->GetWindow(window_testing::IdOf(window), &state))
		return result;
	const display::PixelRect& f = state.layout.frame;
	// BRect includes both ends, hence the - 1: x 100 with a width of 200 gives left 100 and right
	// 299.
	result.frame = BRect(float(f.x), float(f.y), float(f.x + f.width - 1), float(f.y + f.height - 1));
	result.title = state.layout.title;
	result.visible = state.visible;
	result.exists = true;
	return result;
}

Limits WindowLimits(BWindow* window)
{
	Limits l{};
	window_testing::GetLimits(window, &l);
	return l;
}

rgb_color Pixels::ColorAt(int32 x, int32 y) const
{
	uint32 p = At(x, y);
	// The narrowing to uint8 drops the higher channels after each shift. The colours stay
	// premultiplied by alpha.
	return make_color(uint8(p >> 16), uint8(p >> 8), uint8(p), uint8(p >> 24));
}

void Pixels::Fill(BRect area, uint32 pixel)
{
	// Cutting to the picture keeps the writes inside data; an area wholly outside it leaves the
	// loops nothing to do.
	int32 right = std::min<int32>(width - 1, int32(area.right));
	int32 bottom = std::min<int32>(height - 1, int32(area.bottom));
	for (int32 y = std::max<int32>(0, int32(area.top)); y <= bottom; y++)
		for (int32 x = std::max<int32>(0, int32(area.left)); x <= right; x++)
			data[size_t(y) * width + x] = pixel;
}

Pixels WindowPixels(BWindow* window)
{
	Pixels result;
	display::HeadlessBackend* h = Headless();
	display::HeadlessBackend::WindowState state;
	if (h == nullptr || window == nullptr || !h->GetWindow(window_testing::IdOf(window), &state))
		return result;
	result.width = state.pixelWidth;
	result.height = state.pixelHeight;
	// state is this function's own copy, so its pixels can be moved out.
	result.data = std::move(state.pixels);
	return result;
}

Pixels ScreenPixels()
{
	Pixels screen;
	display::HeadlessBackend* h = Headless();
	if (h == nullptr)
		return screen;
	// Only the first screen is drawn, and the loops below take its origin as 0, 0.
	display::PixelRect s = h->Screens()[0].frame;
	screen.width = s.width;
	screen.height = s.height;
	screen.data.assign(size_t(s.width) * s.height, display::kBackdropPixel);
	// Later windows overwrite earlier ones where they overlap; pixels are copied whole, with no
	// blending by alpha.
	for (display::WindowId id : h->Windows()) {
		display::HeadlessBackend::WindowState w;
		if (!h->GetWindow(id, &w) || !w.visible)
			continue;
		const display::PixelRect& f = w.layout.frame;
		// Starts past the rows above the screen: with f.y at -20 the first row copied is 20, which
		// lands on screen row 0. The second condition stops at the bottom edge, and columns work
		// the same way.
		for (int32 y = std::max(0, -f.y); y < w.pixelHeight && f.y + y < s.height; y++)
			for (int32 x = std::max(0, -f.x); x < w.pixelWidth && f.x + x < s.width; x++)
				screen.data[size_t(f.y + y) * s.width + (f.x + x)] = w.pixels[size_t(y) * w.pixelWidth + x];
	}
	return screen;
}

Pixels Crop(const Pixels& pixels, BRect area)
{
	int32 left = std::max<int32>(0, int32(area.left)), top = std::max<int32>(0, int32(area.top));
	int32 right = std::min<int32>(pixels.width - 1, int32(area.right));
	int32 bottom = std::min<int32>(pixels.height - 1, int32(area.bottom));
	Pixels part;
	// No overlap gives a picture of size 0 x 0, which WritePng refuses.
	if (right < left || bottom < top)
		return part;
	part.width = right - left + 1;
	part.height = bottom - top + 1;
	part.data.reserve(size_t(part.width) * part.height);
	for (int32 y = top; y <= bottom; y++)
		for (int32 x = left; x <= right; x++)
			part.data.push_back(pixels.At(x, y));
	return part;
}

void PressKey(BWindow* window, display::NamedKey key, uint32 modifiers)
{
	Inject(window, display::NamedKeyEvent(display::kNoWindow, key, modifiers));
}

void TypeText(BWindow* window, const std::string& text, uint32 modifiers)
{
	for (size_t i = 0; i < text.size();) {
		size_t n = 1;
		// Gathers the UTF-8 continuation bytes, those of the form 10xxxxxx, behind the first byte.
		// "é" is 0xc3 0xa9, and 0xa9 & 0xc0 is 0x80, so n becomes 2 and both bytes go out as one
		// key press.
		while (i + n < text.size() && (uint8(text[i + n]) & 0xc0) == 0x80)
			n++;
		std::string one = text.substr(i, n);
		// Only a single-byte character is looked up for a scan code; longer ones are sent with 0.
		Inject(window, display::TextKeyEvent(display::kNoWindow, one,
			n == 1 ? display::ScanCodeForCharacter(one[0]) : 0, modifiers));
		i += n;
	}
}

void PressCommandKey(BWindow* window, char character, uint32 extraModifiers)
{
	// Both bits are set, as Ctrl is the key pressed and command is the role it plays.
	uint32 mods = B_CONTROL_KEY | B_COMMAND_KEY | extraModifiers;
	Inject(window, display::CommandKeyEvent(display::kNoWindow, character,
		display::ScanCodeForCharacter(character), mods));
}

void MouseDown(BWindow* window, BPoint where, uint32 buttons, int32 clicks)
{
	Inject(window, MouseEvent(window, display::EventKind::kMouseDown, where, buttons, clicks));
}

void MouseUp(BWindow* window, BPoint where)
{
	Inject(window, MouseEvent(window, display::EventKind::kMouseUp, where, 0, 1));
}

void MouseMove(BWindow* window, BPoint where, uint32 buttons)
{
	Inject(window, MouseEvent(window, display::EventKind::kMouseMoved, where, buttons, 0));
}

void Click(BWindow* window, BPoint where, uint32 buttons, int32 clicks)
{
	// The pointer arrives with no button held before the press, as a real one would.
	MouseMove(window, where);
	MouseDown(window, where, buttons, clicks);
	MouseUp(window, where);
}

void TurnWheel(BWindow* window, BPoint where, float dx, float dy, uint32 modifiers)
{
	display::Event e = MouseEvent(window, display::EventKind::kMouseWheel, where, 0, 0);
	e.wheelX = dx;
	e.wheelY = dy;
	e.modifiers = modifiers;
	Inject(window, e);
}

void Drag(BWindow* window, BPoint from, BPoint to, int32 steps)
{
	// At least one step, which also keeps the division below from dividing by zero.
	steps = std::max<int32>(1, steps);
	MouseMove(window, from);
	MouseDown(window, from);
	for (int32 i = 1; i <= steps; i++) {
		float t = float(i) / float(steps);
		// Starting at i = 1 skips the point already pressed and ends on the target: from x 10 to
		// 50 in 4 steps the moves go to 20, 30, 40 and 50. The last argument keeps button 1 held,
		// the one MouseDown pressed by default.
		MouseMove(window, BPoint(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), 1);
	}
	MouseUp(window, to);
}

void DropPaths(BWindow* window, const std::vector<std::string>& paths)
{
	display::Event e;
	e.kind = display::EventKind::kDrop;
	e.paths = paths;
	Inject(window, e);
}

void PressCloseBox(BWindow* window)
{
	// Sends only the request; nothing is closed here.
	display::Event e;
	e.kind = display::EventKind::kCloseRequested;
	Inject(window, e);
}

void UserResize(BWindow* window, int32 width, int32 height)
{
	// Reports a new size to the window as an event, without going through the window's own
	// resizing calls.
	display::Event e;
	e.kind = display::EventKind::kResized;
	e.width = width;
	e.height = height;
	Inject(window, e);
}

void UserMove(BWindow* window, int32 left, int32 top)
{
	display::Event e;
	e.kind = display::EventKind::kMoved;
	e.left = left;
	e.top = top;
	Inject(window, e);
}

}  // namespace gptest

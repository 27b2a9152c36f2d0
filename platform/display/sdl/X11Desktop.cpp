/*
 * Reads and writes window-manager properties on an X server through Xlib. Display handles travel
 * as untyped pointers and are cast back on entry, so callers need no X types. Reads pass through
 * one property reader that yields an empty list on failure, which the callers turn into false or a
 * default. Size hints change by read, edit and write, so separate calls do not erase each other's
 * fields. Writers that end in a flush send their requests at once; the others leave them queued on
 * the connection.
 */
#include "display/sdl/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace x11_desktop {

namespace {

::Display* D(void* display)
{
	return static_cast<::Display*>(display);
}

Atom A(::Display* d, const char* name)
{
	// False makes the server create an atom it does not know yet, so a property name nobody has
	// used still gets a valid atom.
	return XInternAtom(d, name, False);
}

// The CARDINAL values of a property (32-bit items come back as longs), at most `most`.
std::vector<long> Cardinals(::Display* d, Window w, const char* name, long most)
{
	std::vector<long> values;
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	// Offset and length count 32-bit units, not bytes. A missing property also returns Success, so
	// the type is checked before the data is read.
	if (XGetWindowProperty(d, w, A(d, name), 0, most, False, XA_CARDINAL, &type, &format, &count,
			&after, &data) == Success && data != nullptr) {
		if (type == XA_CARDINAL && format == 32) {
			const long* items = reinterpret_cast<const long*>(data);
			values.assign(items, items + count);
		}
		XFree(data);
	}
	return values;
}

// Takes the values in the order left, right, top, bottom, the order of the fields in Extents. On
// false, *extents is left untouched.
bool ExtentsFrom(const std::vector<long>& v, Extents* extents)
{
	if (v.size() < 4)
		return false;
	// Decorations beyond a few hundred pixels are not decorations: ignore a broken reply.
	for (long x : v)
		if (x < 0 || x > 400)
			return false;
	*extents = Extents{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
	return true;
}

}  // namespace

bool Handles(SDL_Window* window, void** display, unsigned long* xwindow)
{
	SDL_SysWMinfo info;
	// SDL checks this version before it fills in the structure, so it must be set before the
	// query.
	SDL_VERSION(&info.version);
	if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
		return false;
	*display = info.info.x11.display;
	*xwindow = info.info.x11.window;
	return true;
}

int ConnectionOf(void* display)
{
	return ConnectionNumber(static_cast<Display*>(display));
}

bool EventsQueued(void* display)
{
	// QueuedAlready only counts: it neither reads the socket nor flushes requests.
	return XEventsQueued(static_cast<Display*>(display), QueuedAlready) > 0;
}

void* OpenDesktop()
{
	return XOpenDisplay(nullptr);
}

void CloseDesktop(void* display)
{
	if (display != nullptr)
		XCloseDisplay(D(display));
}

void SetClass(void* display, unsigned long window, const char* name)
{
	XClassHint* hint = XAllocClassHint();
	if (hint == nullptr)
		return;
	// Xlib takes non-const strings here but only reads them. XFree below releases the structure
	// alone, not the name.
	hint->res_name = const_cast<char*>(name);
	hint->res_class = const_cast<char*>(name);
	XSetClassHint(D(display), window, hint);
	XFree(hint);
}

namespace {

// Reads the window's size hints, lets `edit` change some, and writes them back, keeping the
// ones it leaves alone (SDL and the other calls here each set their own).
template <typename Edit>
void EditSizeHints(::Display* d, unsigned long window, Edit edit)
{
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	long supplied = 0;
	// The read fails when the window has no hints yet; cleared flags then mark every field as
	// unset, so only what the edit adds is written.
	if (!XGetWMNormalHints(d, window, hints, &supplied))
		hints->flags = 0;
	edit(hints);
	XSetWMNormalHints(d, window, hints);
	XFree(hints);
}

}  // namespace

void UseStaticGravity(void* display, unsigned long window)
{
	EditSizeHints(D(display), window, [](XSizeHints* hints) {
		hints->win_gravity = StaticGravity;
		// A field counts only when its flag is set; or-ing the flag in keeps the others valid.
		hints->flags |= PWinGravity;
	});
}

void SetSizeLimits(void* display, unsigned long window, int minWidth, int minHeight, int maxWidth,
	int maxHeight)
{
	EditSizeHints(D(display), window, [&](XSizeHints* hints) {
		hints->min_width = minWidth;
		hints->min_height = minHeight;
		hints->max_width = maxWidth;
		hints->max_height = maxHeight;
		hints->flags |= PMinSize | PMaxSize;
	});
	XFlush(D(display));
}

void MoveContentTo(void* display, unsigned long window, int x, int y)
{
	// With static gravity a move names the content's place, decorations or not.
	XMoveWindow(D(display), window, x, y);
	XFlush(D(display));
}

void SetTitle(void* display, unsigned long window, const std::string& utf8)
{
	::Display* d = D(display);
	char* list[] = {const_cast<char*>(utf8.c_str())};
	// A positive result counts characters that could not be converted, and the text is still
	// usable; only negative results are failures with nothing to free.
	XTextProperty text;
	// Latin-1 titles become STRING, others COMPOUND_TEXT: the types every tool reads.
	if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &text) >= Success) {
		XSetTextProperty(d, window, &text, XA_WM_NAME);
		XSetTextProperty(d, window, &text, XA_WM_ICON_NAME);
		XFree(text.value);
	}
	Atom utf8String = A(d, "UTF8_STRING");
	auto bytes = reinterpret_cast<const unsigned char*>(utf8.data());
	XChangeProperty(d, window, A(d, "_NET_WM_NAME"), utf8String, 8, PropModeReplace, bytes,
		int(utf8.size()));
	XChangeProperty(d, window, A(d, "_NET_WM_ICON_NAME"), utf8String, 8, PropModeReplace, bytes,
		int(utf8.size()));
	XFlush(d);
}

void SetIcons(void* display, unsigned long window, const std::vector<Icon>& icons)
{
	::Display* d = D(display);
	// Xlib wants 32-bit property items as longs.
	std::vector<long> data;
	for (const Icon& icon : icons) {
		// Width and height tell readers where the next icon starts, so a wrong pixel count would
		// garble all that follow. A 16x16 icon must bring 256 pixels and adds 258 items.
		if (icon.width <= 0 || icon.height <= 0
			|| icon.pixels.size() != size_t(icon.width) * size_t(icon.height))
			continue;
		data.push_back(icon.width);
		data.push_back(icon.height);
		for (uint32_t p : icon.pixels)
			data.push_back(long(p));
	}
	// With no usable icon, the property already on the window stays.
	if (data.empty())
		return;
	XChangeProperty(d, window, A(d, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
		reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
	XFlush(d);
}

bool WindowManagerRuns(void* display)
{
	::Display* d = D(display);
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	bool found = false;
	if (XGetWindowProperty(d, DefaultRootWindow(d), A(d, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
			XA_WINDOW, &type, &format, &count, &after, &data) == Success && data != nullptr) {
		found = type == XA_WINDOW && count == 1;
		XFree(data);
	}
	return found;
}

bool WorkArea(void* display, Area* area)
{
	::Display* d = D(display);
	Window root = DefaultRootWindow(d);
	std::vector<long> current = Cardinals(d, root, "_NET_CURRENT_DESKTOP", 1);
	long desktop = current.empty() ? 0 : current[0];
	std::vector<long> areas = Cardinals(d, root, "_NET_WORKAREA", 4 * 64);
	// Each desktop has four values: desktop 2 needs 12. If only 4 were published, 12 > 4 and the
	// first area is used instead.
	if (desktop < 0 || size_t(desktop) * 4 + 4 > areas.size())
		desktop = 0;
	if (areas.size() < 4)
		return false;
	const long* a = areas.data() + desktop * 4;
	if (a[2] <= 0 || a[3] <= 0)
		return false;
	*area = Area{int(a[0]), int(a[1]), int(a[2]), int(a[3])};
	return true;
}

bool FrameExtents(void* display, unsigned long window, Extents* extents)
{
	return ExtentsFrom(Cardinals(D(display), window, "_NET_FRAME_EXTENTS", 4), extents);
}

bool ProbeFrameExtents(void* display, int timeoutMs, Extents* extents)
{
	::Display* d = D(display);
	Window root = DefaultRootWindow(d);
	Window probe = XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0);
	XEvent request{};
	request.xclient.type = ClientMessage;
	request.xclient.window = probe;
	request.xclient.message_type = A(d, "_NET_REQUEST_FRAME_EXTENTS");
	request.xclient.format = 32;
	// The request goes to the root window with these masks because the window manager listens
	// there; the probe window is named inside the event.
	XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
	XFlush(d);
	bool found = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	// Reads the property about every 5 ms until it appears or time runs out. A timeout of zero
	// gives false without a single read.
	while (!found && std::chrono::steady_clock::now() < deadline) {
		XSync(d, False);
		found = FrameExtents(display, probe, extents);
		if (!found)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	XDestroyWindow(d, probe);
	XFlush(d);
	return found;
}

}  // namespace x11_desktop

// What the SDL backend does through Xlib on an X server (XWayland included) that SDL does not
// do, or does in a way window managers and desktop tools misread:
//
//  - windows ask for static gravity, so that a window manager puts the content area (the kit's
//    frame) where the kit asked, not the decorated frame, and moves go to the content's place;
//  - WM_NAME carries a standard text type (STRING or COMPOUND_TEXT) beside _NET_WM_NAME in
//    UTF-8, so that tools reading either find the title;
//  - _NET_WM_ICON holds the application's icons;
//  - the usable screen is the work area less the decorations, where the window manager tells
//    both.
//
// Kept apart from the SDL backend: the X headers' macros (None, Bool, Status ...) would clash
// with the kit's names. Every call runs on the display thread, on SDL's own connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace x11_desktop {

// Window decorations, in pixels on each side of the content.
struct Extents {
	int left = 0, right = 0, top = 0, bottom = 0;
};

struct Area {
	int x = 0, y = 0, width = 0, height = 0;
};

// The X connection and window behind an SDL window; false when SDL does not run on X.
bool Handles(SDL_Window* window, void** display, unsigned long* xwindow);
// The connection's socket, to wait on beside other descriptors; and whether events have been
// read from it into the connection's queue already (a wait on the socket would miss them).
int ConnectionOf(void* display);
bool EventsQueued(void* display);
// A connection of the backend's own for reading the desktop's properties, or NULL.
void* OpenDesktop();
void CloseDesktop(void* display);

// WM_CLASS: the instance and class name task bars and docks group by.
void SetClass(void* display, unsigned long window, const char* name);
// Sets static gravity in the window's size hints, keeping the hints SDL set.
void UseStaticGravity(void* display, unsigned long window);
// The window's size limits in its size hints. SDL's own calls for them also move the window
// by the decorations it read, which under static gravity walks it up the screen.
void SetSizeLimits(void* display, unsigned long window, int minWidth, int minHeight, int maxWidth,
	int maxHeight);
// Moves the window's content area to (x, y) on the root window.
void MoveContentTo(void* display, unsigned long window, int x, int y);
// WM_NAME in the locale-independent standard form, _NET_WM_NAME in UTF-8.
void SetTitle(void* display, unsigned long window, const std::string& utf8);
// _NET_WM_ICON from icons given as (width, height, 0xAARRGGBB pixels) triples.
struct Icon {
	int width = 0, height = 0;
	std::vector<uint32_t> pixels;
};
void SetIcons(void* display, unsigned long window, const std::vector<Icon>& icons);

// True when an EWMH window manager announces itself (_NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns(void* display);
// The work area of the current desktop; false when the window manager publishes none.
bool WorkArea(void* display, Area* area);
// The decorations the window manager put around a window; false when it tells none.
bool FrameExtents(void* display, unsigned long window, Extents* extents);
// The decorations a normal window will get, asked of the window manager before any window is
// shown (_NET_REQUEST_FRAME_EXTENTS on a window never mapped). Waits up to `timeoutMs`;
// false when the window manager does not answer.
bool ProbeFrameExtents(void* display, int timeoutMs, Extents* extents);

}  // namespace x11_desktop

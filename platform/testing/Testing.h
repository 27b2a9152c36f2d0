// What tests need and users never do: the headless screen, input injected as a user would give
// it, the state of windows as the screen shows them, screenshots and golden pictures, and
// settle(), which waits until nothing is left to do.
//
// Every call starts the headless display when no display runs yet. Call them from the test's
// own thread, never from a looper's.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/Keys.h"
#include "graphics/GraphicsDefs.h"
#include "graphics/Rect.h"
#include "support/SupportDefs.h"

#include "interface/Forward.h"

namespace gptest {

// The longest settle() waits before it fails the test: far beyond any honest wait.
constexpr bigtime_t kSettleTimeout = 20 * 1000 * 1000;

// Waits until every running looper is idle and the display has presented every update, at one
// moment. On time-out it fails the running test, naming it, and returns false.
bool settle(bigtime_t timeout = kSettleTimeout);

// Starts the headless display if none runs; false (and a test failure) when another runs.
bool UseHeadless();
// The virtual screen's size, 1024 x 768 unless set. Takes effect before the next call returns.
void SetScreenSize(int32 width, int32 height);

// What the screen shows of a window: its content area in screen pixels (left, top, right,
// bottom with both ends included), its title and whether it is visible.
struct ScreenWindow {
	BRect frame;
	std::string title;
	bool visible = false;
	bool exists = false;
};
ScreenWindow WindowOnScreen(BWindow* window);

// Size and zoom limits as the window keeps them.
struct Limits {
	float minWidth, maxWidth, minHeight, maxHeight;
	float zoomWidth, zoomHeight;
};
Limits WindowLimits(BWindow* window);

// The pixels the screen shows of a window (premultiplied 0xAARRGGBB, rows left to right).
struct Pixels {
	int32 width = 0, height = 0;
	std::vector<uint32> data;
	uint32 At(int32 x, int32 y) const { return data[size_t(y) * width + x]; }
	rgb_color ColorAt(int32 x, int32 y) const;
	// Paints `area` (pixel coordinates, both ends included, cut to the picture) with one pixel:
	// how a golden comparison leaves out a part that differs from run to run.
	void Fill(BRect area, uint32 pixel);
};
Pixels WindowPixels(BWindow* window);
// The whole virtual screen: the backdrop with the visible windows in creation order.
Pixels ScreenPixels();
// The part of `pixels` inside `area` (pixel coordinates, both ends included), cut to the pixels
// there are: a window and the menu open beside it, say, out of the screen.
Pixels Crop(const Pixels& pixels, BRect area);

// Input, as the SDL backend would deliver it to the window.
void PressKey(BWindow* window, display::NamedKey key, uint32 modifiers = 0);
// Each UTF-8 character of `text` is one key press.
void TypeText(BWindow* window, const std::string& text, uint32 modifiers = 0);
// A printable key with Ctrl (the command key), as shortcuts arrive: case does not matter.
void PressCommandKey(BWindow* window, char character, uint32 extraModifiers = 0);
// The mouse, at screen coordinates.
void MouseDown(BWindow* window, BPoint screenWhere, uint32 buttons = 1, int32 clicks = 1);
void MouseUp(BWindow* window, BPoint screenWhere);
void MouseMove(BWindow* window, BPoint screenWhere, uint32 buttons = 0);
void Click(BWindow* window, BPoint screenWhere, uint32 buttons = 1, int32 clicks = 1);
void Drag(BWindow* window, BPoint screenFrom, BPoint screenTo, int32 steps = 4);
// Wheel notches at a screen point: dy > 0 towards the user (down), dx > 0 to the right.
void TurnWheel(BWindow* window, BPoint screenWhere, float dx, float dy, uint32 modifiers = 0);
// Files dropped on the window (absolute or relative paths).
void DropPaths(BWindow* window, const std::vector<std::string>& paths);
// The user at the window's frame: the close box, resizing and moving it.
void PressCloseBox(BWindow* window);
void UserResize(BWindow* window, int32 widthPixels, int32 heightPixels);
void UserMove(BWindow* window, int32 left, int32 top);

// PNG files of what the screen shows.
bool WritePng(const Pixels& pixels, const std::string& path);
bool ReadPng(const std::string& path, Pixels* pixels);
bool WriteWindowScreenshot(BWindow* window, const std::string& path);

// Compares with tests/<folder>/golden/<name>.png, each channel within `tolerance`. On a
// mismatch writes <name>.actual.png and <name>.diff.png beside the build's tests and reports
// how many pixels differ and the first one. GLIMMERPIX_UPDATE_GOLDEN=1 rewrites the reference.
::testing::AssertionResult MatchesGolden(const Pixels& pixels, const std::string& folder,
	const std::string& name, int tolerance = 2);

}  // namespace gptest

// What the display thread and the window kit exchange: window descriptions, pixel rectangles,
// screens, input events and the pixels of a window.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/LargeBuffer.h"
#include "support/SupportDefs.h"

namespace display {

typedef int32 WindowId;
constexpr WindowId kNoWindow = -1;

// Whole pixels: x and y of the left top, and a size.
struct PixelRect {
	int32 x = 0, y = 0, width = 0, height = 0;
	bool IsEmpty() const { return width <= 0 || height <= 0; }
	bool operator==(const PixelRect& o) const
	{
		return x == o.x && y == o.y && width == o.width && height == o.height;
	}
};
PixelRect Intersect(const PixelRect& a, const PixelRect& b);
PixelRect Union(const PixelRect& a, const PixelRect& b);

enum class WindowKind { kNormal, kBorderless, kPopupMenu };

struct WindowLayout {
	PixelRect frame;  // the content area, screen coordinates
	std::string title;
	WindowKind kind = WindowKind::kNormal;
	bool resizable = true;
	bool takesFocus = true;
};

struct ScreenInfo {
	PixelRect frame;  // in global coordinates; the main screen's left top is (0, 0)
};

// The neutral backdrop shown wherever a window has painted nothing: a mid grey, as
// premultiplied ARGB32.
constexpr uint32 kBackdropPixel = 0xff808080u;

// The pixels of one window: premultiplied ARGB32, `stride` bytes a row. The window's thread
// draws with `lock` held; the display thread presents under the same lock.
struct Surface {
	std::mutex lock;
	int32 width = 0, height = 0, stride = 0;
	std::unique_ptr<uint32[], large_buffer::Deleter> pixels;

	// Reallocates to a new size under the caller's hold of `lock`, keeping what overlaps and
	// filling the rest with the backdrop. False (and nothing changed) when memory is short.
	bool Resize(int32 newWidth, int32 newHeight);
	uint32* Row(int32 y) { return pixels.get() + size_t(y) * size_t(stride / 4); }
};

enum class EventKind {
	kKeyDown,
	kKeyUp,
	kMouseDown,
	kMouseUp,
	kMouseMoved,
	kMouseWheel,
	kDrop,
	kCloseRequested,
	kMoved,
	kResized,
	kActivated,
	kZoomRequested,
};

// One input event for one window, as the kit's messages want it.
struct Event {
	EventKind kind = EventKind::kKeyDown;
	WindowId window = kNoWindow;
	// Keys.
	std::string bytes;
	int32 key = 0;       // the key's scan code (USB usage numbers)
	uint32 modifiers = 0;
	int32 rawChar = 0;
	bool repeat = false;
	// Mouse: window coordinates of the pixel's left top, buttons held, click count.
	float x = 0, y = 0;
	uint32 buttons = 0;
	int32 clicks = 0;
	float wheelX = 0, wheelY = 0;
	// Drop: absolute paths.
	std::vector<std::string> paths;
	// Moved and resized: the content area's left top and size in pixels.
	int32 left = 0, top = 0, width = 0, height = 0;
	bool active = false;
};

}  // namespace display

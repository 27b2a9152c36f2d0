// The display-backend interface: what every backend must do (windows, presenting, input,
// screens) and optional parts with defaults. Every call but Wake runs on the display thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "display/DisplayTypes.h"

namespace display {

class Backend {
public:
	virtual ~Backend() = default;
	virtual const char* Name() const = 0;

	// The quick checks that can fail before anything is opened (is a screen named at all?),
	// made on the caller's thread. On failure `error` says why in a few words.
	virtual status_t Prepare(std::string* /*error*/) { return B_OK; }
	// Connects to the screen, on the display thread. On failure `error` says why in a few words.
	virtual status_t Open(std::string* error) = 0;
	virtual void Close() = 0;

	virtual status_t CreateWindow(WindowId id, const WindowLayout& layout) = 0;
	virtual void DestroyWindow(WindowId id) = 0;
	virtual void SetVisible(WindowId id, bool visible) = 0;
	virtual void SetTitle(WindowId id, const std::string& title) = 0;
	virtual void SetPosition(WindowId id, int32 x, int32 y) = 0;
	virtual void SetSize(WindowId id, int32 width, int32 height) = 0;
	// Shows the rectangles of the window's pixels (window coordinates). Called with the
	// surface's lock held.
	virtual void Present(WindowId id, Surface& surface, const std::vector<PixelRect>& rects) = 0;

	// Waits up to `timeoutMs` for input or a Wake, and hands every event to `deliver`.
	virtual void Pump(const std::function<void(const Event&)>& deliver, int32 timeoutMs) = 0;
	// Makes a waiting Pump return soon. Any thread.
	virtual void Wake() = 0;
	virtual std::vector<ScreenInfo> Screens() = 0;

	// Optional parts.
	virtual void SetSizeLimits(WindowId id, int32 minWidth, int32 minHeight, int32 maxWidth,
		int32 maxHeight) {}
	virtual void Activate(WindowId id) {}
	// True when input is waiting that Pump has not yet delivered (settling waits for it).
	virtual bool HasPendingInput() { return false; }
};

}  // namespace display

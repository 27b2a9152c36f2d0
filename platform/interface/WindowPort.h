// A window's side of the display: its pixels (a cairo surface over the display's surface),
// its display window and its damage.
#pragma once

#include <cairo.h>

#include <memory>

#include "display/DisplayTypes.h"
#include "graphics/Rect.h"
#include "interface/WindowEvents.h"

#include "interface/Forward.h"

struct window_port {
	explicit window_port(BWindow* window);
	~window_port();

	// (Re)allocates the pixels for a window of this many pixels, keeping what overlaps. The
	// surface covers at most MaxSurfaceSide() each way; beyond it the backdrop shows.
	void SizeSurface(int32 width, int32 height);
	static int32 MaxSurfaceSide();
	// Starts a context on the window's pixels, clipped to `clip` (window pixels); holds the
	// surface's lock until End.
	cairo_t* Begin(const display::PixelRect& clip);
	void End(cairo_t* cr);

	BWindow* window;
	std::shared_ptr<display::Surface> surface;
	cairo_surface_t* cairoSurface = nullptr;
	display::WindowId id = display::kNoWindow;
	// Shared with the display's handler of the window, which may outlive the port briefly.
	std::shared_ptr<event_folding> folding = std::make_shared<event_folding>();
	display::PixelRect damage;  // window pixels waiting to be drawn
	bool updatePosted = false;
	bool popup = false;
};

// Whole window pixels covered by a window-coordinate rectangle, clipped to the window.
display::PixelRect pixels_in_window(BRect rect, int32 width, int32 height);

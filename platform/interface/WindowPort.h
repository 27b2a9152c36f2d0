// A window's side of the display: its pixels (a cairo surface over the display's surface),
// its display window and its damage.
#pragma once

#include <cairo.h>

#include <memory>

#include "display/DisplayTypes.h"
#include "graphics/Rect.h"
#include "interface/DrawingAhead.h"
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
	// When `cr` is about to draw `bitmap` for `view` exactly as the drawing made ahead did
	// (the same rectangles, translation and pixels of this window), copies those pixels in
	// and returns true; otherwise false, and the caller draws.
	bool CopyDrawnAhead(cairo_t* cr, const BView* view, const BBitmap* bitmap, BRect source,
		BRect destination);

	BWindow* window;
	std::shared_ptr<display::Surface> surface;
	cairo_surface_t* cairoSurface = nullptr;
	display::WindowId id = display::kNoWindow;
	// Shared with the display's handler of the window, which may outlive the port briefly.
	std::shared_ptr<event_folding> folding = std::make_shared<event_folding>();
	display::PixelRect damage;  // window pixels waiting to be drawn
	bool updatePosted = false;
	bool popup = false;
	// The one drawing made ahead that the window keeps, or NULL; dropped when the size changes.
	std::unique_ptr<BDrawingAhead> drawnAhead;
	bool inUpdate = false;  // DrawUpdate is drawing
	// What the update had the display present from the drawing made ahead (empty: nothing).
	display::PixelRect presentedAhead;
};

// Whole window pixels covered by a window-coordinate rectangle, clipped to the window.
display::PixelRect pixels_in_window(BRect rect, int32 width, int32 height);

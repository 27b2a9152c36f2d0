// The cairo context a view's drawing call draws with: the context of the update being drawn,
// or, outside an update, a context of its own on the window's picture, shown when it ends.
#pragma once

#include <cairo.h>

#include "interface/Forward.h"

struct view_painter {
	explicit view_painter(BView* view);
	~view_painter();
	view_painter(const view_painter&) = delete;
	view_painter& operator=(const view_painter&) = delete;

	cairo_t* cr = nullptr;  // NULL: nothing can be drawn (no window, hidden)

private:
	BView* fView;
	bool fOwn = false;
};

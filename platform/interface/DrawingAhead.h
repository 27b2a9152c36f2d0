// A bitmap drawn for a view before the view asks for it. A view that knows what it will draw
// next (a viewer's next picture) has the scaling done beforehand, on a thread of its own, while
// the window shows something else; the view's next DrawBitmap of that bitmap with the same
// rectangles, over the same pixels of the window, then copies the finished pixels instead of
// scaling again. Anything else draws as it always does, so the window shows exactly what it
// would have shown, only sooner.
//
//   1. With the window locked: BView::BeginDrawingAhead, for the view where it stands now (its
//      place in the window, its scroll offset, the window's size).
//   2. Without any lock: Draw. The bitmap must live, unchanged, until it returns.
//   3. With the window locked: BView::FinishDrawingAhead hands it to the window, which keeps one
//      such drawing (the one before gives up its memory to it).
//
// The update that uses it has the display present the area straight from the drawing while the
// window copies it into its own picture.
//
// Memory: one buffer of the window's size, reused from one drawing to the next, and given up
// when the window's size changes.
#pragma once

#include <memory>

#include "display/DisplayTypes.h"
#include "graphics/Rect.h"

#include "graphics/Forward.h"
#include "interface/Forward.h"

class BDrawingAhead {
public:
	~BDrawingAhead();
	BDrawingAhead(const BDrawingAhead&) = delete;
	BDrawingAhead& operator=(const BDrawingAhead&) = delete;

	// Scales the bitmap into the buffer as the view's DrawBitmap would draw it into the window.
	// Any thread; false when memory is short (the view then draws as usual).
	bool Draw();

private:
	friend class BView;
	friend struct window_port;
	BDrawingAhead() = default;

	// What it was made for, to be matched by the drawing it stands in for.
	const BView* fView = nullptr;
	const BBitmap* fBitmap = nullptr;  // only until Draw returns
	uint64 fSerial = 0;
	BRect fSource, fDestination;
	int32 fOriginX = 0, fOriginY = 0;  // the view's origin in the window's pixels
	display::PixelRect fArea;          // the window pixels it covers
	int32 fWidth = 0, fHeight = 0;     // the window's pixels

	// The pixels, as a picture of the whole window: the display presents the area from here
	// while the window copies it into its own (locked while either is at work).
	std::shared_ptr<display::Surface> fFrame;
	bool fDrawn = false;
};

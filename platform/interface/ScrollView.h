// A frame around a target view with optional scroll bars beside it.
//
// The target keeps its place in the parent: the scroll view's frame grows around it. A vertical
// bar stands right of the target (B_V_SCROLL_BAR_WIDTH pixels wide, as tall as the target), a
// horizontal bar below it (B_H_SCROLL_BAR_HEIGHT pixels high, as wide as the target), and the
// corner between them is filled. The border (1 pixel plain, 2 pixels fancy) lies outside the
// target on its left and top, and on the right and bottom only where no bar stands: the bars
// themselves close the frame there. So a target that ends 14 pixels short of its window's right
// and bottom edges gets bars that end exactly on those edges, wholly visible; its left and top
// border fall outside the window or over what lies above the target.
#pragma once

#include "interface/View.h"

#include "interface/Forward.h"

enum border_style : uint32 {
	B_PLAIN_BORDER = 0,
	B_FANCY_BORDER = 1,
	B_NO_BORDER = 2,
};

class BScrollView : public BView {
public:
	// The target becomes the scroll view's child (and is deleted with it); so do the bars.
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	// The bar of one orientation, or NULL when the scroll view has none.
	BScrollBar* ScrollBar(orientation direction) const;
	BView* Target() const { return fTarget; }
	border_style Border() const { return fBorder; }

	// The thickness of a border style, in pixels.
	static float BorderSize(border_style border);
	// The frame a scroll view takes around a target frame, in the target's parent's coordinates.
	static BRect FrameFor(BRect targetFrame, bool horizontal, bool vertical, border_style border);

	void Draw(BRect updateRect) override;
	void FrameResized(float newWidth, float newHeight) override;
	// A wheel turn over the target (which hands it on to its parent unless it scrolls by
	// itself) or over the frame scrolls the bars; see BScrollBar::ScrollByWheel.
	void MessageReceived(BMessage* message) override;

private:
	void StrokeBorderLine(float inset, rgb_color color);

	BView* fTarget;
	BScrollBar* fHorizontal = nullptr;
	BScrollBar* fVertical = nullptr;
	border_style fBorder;
};

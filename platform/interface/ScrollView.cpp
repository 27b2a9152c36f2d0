/*
 * Wraps a target view in a border and optional scroll bars. The constructor sizes the frame from
 * the target, moves the target inside the border and adds the bars at its right and bottom edges
 * as children. Draw then paints only the corner and the border lines, and wheel messages go to the
 * bars instead of up the handler chain.
 */
#include "interface/ScrollView.h"

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "support/AppDefs.h"

namespace {

constexpr rgb_color kCornerColor = {0xe4, 0xe4, 0xe4, 0xff};
constexpr rgb_color kPlainBorderColor = {0x60, 0x60, 0x60, 0xff};
// A fancy border reads as a sunken well: a darker outer line over a black inner one.
constexpr rgb_color kFancyOuterColor = {0x98, 0x98, 0x98, 0xff};
constexpr rgb_color kFancyInnerColor = {0x40, 0x40, 0x40, 0xff};

}  // namespace

float BScrollView::BorderSize(border_style border)
{
	switch (border) {
		case B_PLAIN_BORDER: return 1;
		case B_FANCY_BORDER: return 2;
		case B_NO_BORDER: return 0;
	}
	return 0;
}

BRect BScrollView::FrameFor(BRect target, bool horizontal, bool vertical, border_style border)
{
	float b = BorderSize(border);
	// With a fancy border, a vertical bar 14 wide and a target of (10, 10, 109, 59), this gives
	// (8, 8, 123, 61): the bar replaces the right border instead of adding to it.
	return BRect(target.left - b, target.top - b, target.right + (vertical ? B_V_SCROLL_BAR_WIDTH : b),
		target.bottom + (horizontal ? B_H_SCROLL_BAR_HEIGHT : b));
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	: BView(FrameFor(target != nullptr ? target->Frame() : BRect(0, 0, 0, 0), horizontal, vertical,
				border),
		  name, resizingMode, flags | B_WILL_DRAW | B_FRAME_EVENTS),
	  fTarget(target),
	  fBorder(border)
{
	float b = BorderSize(border);
	BRect inner(b, b, b, b);  // the target's frame inside the scroll view
	if (fTarget != nullptr) {
		BRect t = fTarget->Frame();
		inner.right = b + t.Width();
		inner.bottom = b + t.Height();
		// The base initialiser has already read the target's old position, so it can now be
		// replaced by one inside the border.
		fTarget->MoveTo(b, b);
		AddChild(fTarget);
	}
	if (vertical) {
		// Rectangles include both ends, so starting one past inner.right gives exactly
		// B_V_SCROLL_BAR_WIDTH pixels without covering the target.
		BRect frame(inner.right + 1, inner.top, inner.right + B_V_SCROLL_BAR_WIDTH, inner.bottom);
		fVertical = new BScrollBar(frame, "_VSB_", fTarget, 0, 0, B_VERTICAL);
		AddChild(fVertical);
	}
	if (horizontal) {
		BRect frame(inner.left, inner.bottom + 1, inner.right, inner.bottom + B_H_SCROLL_BAR_HEIGHT);
		fHorizontal = new BScrollBar(frame, "_HSB_", fTarget, 0, 0, B_HORIZONTAL);
		AddChild(fHorizontal);
	}
}

BScrollView::~BScrollView() = default;

BScrollBar* BScrollView::ScrollBar(orientation direction) const
{
	return direction == B_HORIZONTAL ? fHorizontal : fVertical;
}

void BScrollView::FrameResized(float newWidth, float newHeight)
{
	// The border and the corner follow the new size; the children move by their own modes.
	Invalidate();
	BView::FrameResized(newWidth, newHeight);
}

void BScrollView::MessageReceived(BMessage* message)
{
	if (message != nullptr && message->what == B_MOUSE_WHEEL_CHANGED) {
		BScrollBar::ScrollByWheel(message, fHorizontal, fVertical);
		return;
	}
	BView::MessageReceived(message);
}

void BScrollView::Draw(BRect /*updateRect*/)
{
	if (fHorizontal != nullptr && fVertical != nullptr) {
		BRect v = fVertical->Frame(), h = fHorizontal->Frame();
		SetHighColor(kCornerColor);
		// Each bar is only as long as the target, so neither reaches this square.
		FillRect(BRect(v.left, h.top, v.right, h.bottom));
	}
	switch (fBorder) {
		case B_NO_BORDER:
			break;
		case B_PLAIN_BORDER:
			StrokeBorderLine(0, kPlainBorderColor);
			break;
		case B_FANCY_BORDER:
			StrokeBorderLine(0, kFancyOuterColor);
			StrokeBorderLine(1, kFancyInnerColor);
			break;
	}
}

void BScrollView::StrokeBorderLine(float inset, rgb_color color)
{
	// Left and top always; right and bottom only where no bar closes the frame.
	BRect b = Bounds().InsetByCopy(inset, inset);
	// An inset line would stop short of the bar's outer edge, so the inset is given back: bounds
	// ending at 115 give 114 at inset 1, then 115 again.
	if (fVertical != nullptr)
		b.right += inset;
	if (fHorizontal != nullptr)
		b.bottom += inset;
	SetHighColor(color);
	StrokeLine(b.LeftBottom(), b.LeftTop());
	StrokeLine(b.LeftTop(), b.RightTop());
	if (fVertical == nullptr)
		StrokeLine(b.RightTop(), b.RightBottom());
	if (fHorizontal == nullptr)
		StrokeLine(b.LeftBottom(), b.RightBottom());
}

#include "prefs/FitRectInFrame.h"

namespace {

// What a window of each look adds outside its content area: a border on all four sides and a
// title tab above the top border.
struct Decoration {
	float border;
	float tab;
};

Decoration DecorationOf(window_look look)
{
	switch (look) {
		case B_MODAL_WINDOW_LOOK: return {5, 0};
		case B_FLOATING_WINDOW_LOOK: return {3, 15};
		case B_NO_BORDER_WINDOW_LOOK: return {0, 0};
		case B_BORDERED_WINDOW_LOOK: return {1, 0};
		default: return {5, 19};
	}
}

}  // namespace

void FitRectInFrame(BRect* frame, window_look look, BRect screen)
{
	Decoration d = DecorationOf(look);
	// Bottom before top and right before left, so that a window larger than the screen ends
	// with its top left on the screen. A NaN coordinate fails its comparisons and stays.
	if (frame->bottom + d.border >= screen.bottom)
		frame->OffsetBy(0, screen.bottom - (frame->bottom + d.border));
	if (frame->top - d.tab - d.border <= screen.top)
		frame->OffsetBy(0, screen.top - (frame->top - d.tab - d.border));
	if (frame->right + d.border >= screen.right)
		frame->OffsetBy(screen.right - (frame->right + d.border), 0);
	if (frame->left - d.border <= screen.left)
		frame->OffsetBy(screen.left - (frame->left - d.border), 0);
}

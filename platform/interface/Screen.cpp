#include "interface/Screen.h"

#include "display/Display.h"
#include "display/DisplayStart.h"
#include "interface/Window.h"

namespace {

// A display that reports no screen at all: screens answer with the size the kit's virtual
// screen has.
constexpr BRect kNoDisplayFrame(0, 0, 1023, 767);

// A screen is asked of the display: started here when none runs (as the first window starts
// it), and waited for while it connects in the background, so that no stand-in answers for a
// screen that is about to be known. Without a reachable display the program ends with one line,
// as it does at its first window.
std::vector<display::ScreenInfo> CurrentScreens()
{
	display::StartProgramDisplay();
	if (display::Display* d = display::Display::Get())
		return d->Screens();
	return {};
}

BRect FrameOf(const display::ScreenInfo& s, bool main)
{
	// The main screen's frame starts at (0, 0) whatever the desktop's layout puts there.
	float left = main ? 0 : float(s.frame.x), top = main ? 0 : float(s.frame.y);
	return BRect(left, top, left + float(s.frame.width - 1), top + float(s.frame.height - 1));
}

}  // namespace

BScreen::BScreen(screen_id id) : fID(id)
{
	SetFromIndex(id.id);
}

BScreen::BScreen(BWindow* window) : fID(B_MAIN_SCREEN_ID)
{
	std::vector<display::ScreenInfo> screens = CurrentScreens();
	int32 best = 0;
	if (window != nullptr) {
		BRect frame = window->Frame();
		float bestArea = 0;
		for (size_t i = 0; i < screens.size(); i++) {
			BRect s(float(screens[i].frame.x), float(screens[i].frame.y),
				float(screens[i].frame.x + screens[i].frame.width - 1),
				float(screens[i].frame.y + screens[i].frame.height - 1));
			BRect overlap = s & frame;
			float area = overlap.IsValid() ? (overlap.Width() + 1) * (overlap.Height() + 1) : 0;
			if (area > bestArea) {
				bestArea = area;
				best = int32(i);
			}
		}
	}
	fID = screen_id{best};
	SetFromIndex(best);
}

void BScreen::SetFromIndex(int32 index)
{
	std::vector<display::ScreenInfo> screens = CurrentScreens();
	if (index >= 0 && index < int32(screens.size())) {
		fFrame = FrameOf(screens[index], index == 0);
		fValid = true;
		return;
	}
	fValid = false;
	fFrame = screens.empty() ? kNoDisplayFrame : FrameOf(screens[0], true);
}

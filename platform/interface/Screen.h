// A screen: its frame in the global coordinate space. The main screen's frame has left and
// top 0; a screen of 1024 by 768 pixels has the frame (0, 0, 1023, 767). Building one asks the
// display, starting the program's display when none runs and waiting while it connects.
#pragma once

#include "graphics/Rect.h"
#include "interface/InterfaceDefs.h"

#include "interface/Forward.h"

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	// The screen that holds most of the window (the main screen when it lies on none).
	explicit BScreen(BWindow* window);

	// B_OK when the screen exists (the display runs and has this screen).
	status_t InitCheck() const { return fValid ? B_OK : B_ERROR; }
	bool IsValid() const { return fValid; }
	screen_id ID() const { return fID; }
	// Of an invalid screen: the frame of the main screen, or (0, 0, 1023, 767) without a display.
	BRect Frame() const { return fFrame; }

private:
	void SetFromIndex(int32 index);

	screen_id fID;
	BRect fFrame;
	bool fValid = false;
};

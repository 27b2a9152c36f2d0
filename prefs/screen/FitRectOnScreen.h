// Moving a window frame onto the main screen: FitRectInFrame against the screen the display
// reports. A library of its own, so that programs that use the preference store alone (the
// preference server) start without the display and the drawing libraries.
#pragma once

#include "prefs/FitRectInFrame.h"

// `frame` is a window's content area in screen coordinates; it is moved in place.
void FitRectOnScreen(BRect* frame, window_look look);

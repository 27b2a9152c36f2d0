// Moving a window frame so that the whole window, border and title tab included, lies on the
// main screen as far as its size allows; the top left corner wins. The frame is never resized.
#pragma once

#include "InterfaceDefs.h"
#include "Rect.h"

// `frame` is a window's content area in screen coordinates; it is moved in place.
void FitRectOnScreen(BRect* frame, window_look look);

// The same against a given screen frame.
void FitRectInFrame(BRect* frame, window_look look, BRect screen);

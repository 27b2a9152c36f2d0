// Moving a window frame so that the whole window, border and title tab included, lies within a
// screen frame as far as its size allows; the top left corner wins. The frame is never resized.
#pragma once

#include "graphics/Rect.h"
#include "interface/InterfaceDefs.h"

// `frame` is a window's content area in screen coordinates; it is moved in place to lie within
// `screen`.
void FitRectInFrame(BRect* frame, window_look look, BRect screen);

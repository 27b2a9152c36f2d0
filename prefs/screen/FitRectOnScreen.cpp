/*
 * Asks for the main screen's frame anew on every call.
 */
#include "prefs/screen/FitRectOnScreen.h"

#include "interface/Screen.h"

void FitRectOnScreen(BRect* frame, window_look look)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	FitRectInFrame(frame, look, screen);
}

// Hooks through which the application kit reaches the window kit without including it. Each
// is a weak reference: when no object file of the program defines the function, its address is
// NULL and the kit skips the call.
//
// A weak reference does not pull an object file out of a static library by itself, so define
// these in an object file the program links for other reasons (the window kit's Window.cpp).
#pragma once

class BApplication;

extern "C" {
// Called by BApplication's constructor: choose and start the display backend. May print one
// line and exit when no display is reachable.
void gp_display_start(void) __attribute__((weak));
// Called when BApplication::Run ends, or by its destructor when Run never ran: stop the display.
void gp_display_stop(void) __attribute__((weak));
// Called for B_ABOUT_REQUESTED by BApplication::AboutRequested: show the about box.
void gp_show_about_box(void) __attribute__((weak));

// Reaching other processes, defined beside the roster (platform/app/ipc/AppListener.h), which
// every program using the roster links. Called first by BApplication's constructor: listen
// under the signature, or hand a single-launch start over to the running instance and exit.
void gp_application_started(BApplication* app, const char* signature) __attribute__((weak));
// Called first by BApplication's destructor: stop listening.
void gp_application_ended(void) __attribute__((weak));
}

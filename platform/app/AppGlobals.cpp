// The application object and its messenger, in a unit of their own: messengers and loopers
// look at be_app, and a program that never makes an application object (the preference server)
// must not link the application, and with it the display, to do so.
#include "app/Application.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

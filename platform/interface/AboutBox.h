// The application's default about box: a small window with the application's name, version and
// short description, closed by its OK button, Enter or Escape. BApplication's AboutRequested
// shows it through show_about_box, which the window kit registers with its first window.
#pragma once

#include <string>

#include "support/Forward.h"

// The name shown for an application: the last word of its signature's subtype
// ("application/x-vnd.Foo-Bar" gives "Bar").
std::string about_box_name(const char* signature);
// "Version 1.2.3" from the resources' version, or empty without resources.
std::string about_box_version(const app_resource_table* resources);

// Shows the about box of be_app (brings it to the front when it is open already). Any thread.
void show_about_box();

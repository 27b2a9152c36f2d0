// The application's default about box: a small window with the application's name, version and
// short description, closed by its OK button, Enter or Escape. BApplication's AboutRequested
// shows it through the hook gp_show_about_box (AppHooks.h).
#pragma once

#include <string>

struct app_resource_table;

// The name shown for an application: the last word of its signature's subtype
// ("application/x-vnd.Foo-Bar" gives "Bar").
std::string about_box_name(const char* signature);
// "Version 1.2.3" from the resources' version, or empty without resources.
std::string about_box_version(const app_resource_table* resources);

extern "C" void gp_show_about_box(void);

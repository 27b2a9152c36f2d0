// Where libX11 keeps the Compose tree it builds when a program's text input starts.
#pragma once

#include <string>

namespace compose_cache {

// Names the program's own cache folder, <user cache>/PROGRAM/compose (made, 0700, if missing),
// in XCOMPOSECACHE, unless the user named a folder there or keeps ~/.compose-cache. Returns the
// folder it named, or an empty string when it left the environment alone. Call before the
// display connects, while no other thread changes the environment.
std::string Choose(const char* program);

}  // namespace compose_cache

// The SDL2 backend, for real X11 and Wayland desktops.
#pragma once

#include <memory>

#include "display/DisplayBackend.h"

namespace display {

std::unique_ptr<Backend> MakeSdlBackend();

}  // namespace display

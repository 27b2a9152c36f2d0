// Bare declarations of the display kit's classes, for headers that only pass them around.
#pragma once

namespace display {
class Backend;
class Display;
struct Event;
struct PixelRect;
struct ScreenInfo;
struct Surface;
struct WindowLayout;
}  // namespace display

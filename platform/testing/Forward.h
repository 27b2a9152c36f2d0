// Bare declarations of the testing kit's classes, for headers that only pass them around.
#pragma once

namespace gptest {
struct Pixels;
struct ScreenWindow;
}  // namespace gptest

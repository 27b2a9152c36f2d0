// The X library's default handler for protocol errors prints a report and ends the program. A
// request about a window that went away a moment earlier (a wake-up SDL sends to a window being
// destroyed on quit, say) is such an error and harms nothing: the kit answers them itself.
#pragma once

// Installs the handler for every X connection of the process. Call on the display thread before
// SDL opens its X11 driver (SDL restores the handler it found when it quits) and again after
// (SDL installs a handler of its own while it runs).
void IgnoreXProtocolErrors();

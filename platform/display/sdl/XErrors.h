// The X library's default handler for protocol errors prints a report and ends the program. A
// request about a window that went away a moment earlier (a wake-up SDL sends to a window being
// destroyed on quit, say) is such an error and harms nothing: the kit answers them itself.
#pragma once

// Installs the handler; call on the display thread after SDL opened the X11 driver.
void IgnoreXProtocolErrors();

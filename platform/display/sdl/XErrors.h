// The X library's default handler for protocol errors prints a report and ends the program. A
// request about a window that went away a moment earlier (a wake-up SDL sends to a window being
// destroyed on quit, say) is such an error and harms nothing: the kit answers them itself.
#pragma once

// Installs the handler: before SDL opens the X11 driver (which keeps the handler it finds and
// restores it when it quits) and again after (SDL replaces it with its own at its start).
void IgnoreXProtocolErrors();

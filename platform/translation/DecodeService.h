// The decoder helper's side of out-of-process decoding (the program glimmerpix-decode): it
// loads every decoder module and warms the libraries that would otherwise open files on their
// first picture, locks itself down, and decodes the picture files the viewer hands it into
// sealed memfds.
#pragma once

#include "translation/Forward.h"

// Runs the helper on the socket pair end at descriptor 3 until the viewer hangs up, decoding
// with roster (the default roster when nullptr); returns the exit status. The roster and
// every module it needs must be usable before the lock (nothing can be loaded after it).
int RunDecoderHelper(BTranslatorRoster* roster);

// The decoder helper's side of out-of-process decoding (the program glimmerpix-decode): it
// loads every decoder module and warms the libraries that would otherwise open files on their
// first picture, locks itself down, and decodes the picture files the viewer hands it into
// sealed memfds.
#pragma once

#include "translation/Forward.h"

// The helper's argument for decoding only the formats built into the program: it loads no
// module and starts in a fraction of the time (the viewer sends it only files whose format it
// has identified as built in).
constexpr const char* kBuiltInOnlyArgument = "--built-in";

// Runs the helper on the socket pair end at descriptor 3 until the viewer hangs up, decoding
// with roster (the default roster when nullptr), or only its built-in rows when argv names
// kBuiltInOnlyArgument; returns the exit status. Every module the roster needs is loaded
// before the lock (nothing can be loaded after it).
int RunDecoderHelper(BTranslatorRoster* roster, int argc, char** argv);

// Where the kit decodes picture files: in decoder helper processes (the default where the
// build has them), or in the program itself (fuzzers, platforms without seccomp). The build
// option GP_DECODE_IN_HELPER sets the default; the environment variable GLIMMERPIX_DECODE
// chooses for one run: "in-process", or "helper" (helpers only: when none can run, no picture
// is read). With neither, a system where the helper cannot start or lock itself down falls back
// to decoding in process. GLIMMERPIX_DECODE_REPORT=1 has the choice said on standard error
// once; otherwise nothing is said about it.
#pragma once

#include "graphics/Forward.h"
#include "translation/Translator.h"

namespace helper_decoding {

// Starts the helpers in the background when files are to be decoded in them; returns at once.
// Call early (at start-up), so that the first picture does not wait for a helper's start.
void Prepare();

// Decodes the regular file at path (opened here, following links, non-blocking; anything but a
// regular file is refused) in a helper. *handled is false when helpers are not in use (the
// caller decodes in process); otherwise the result is the new bitmap, owned by the caller, or
// nullptr for a file that gives no picture, and *result says why as the table would (a helper
// that died, hung or broke the protocol on it made it kBroken). Blocks for the decode; callable
// from any thread.
BBitmap* DecodeFile(const char* path, bool* handled, TranslatorResult* result);

}  // namespace helper_decoding

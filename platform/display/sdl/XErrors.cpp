// Kept apart from the SDL backend: the X headers' macros (None, Bool, Status ...) would clash
// with the kit's names.
#include "display/sdl/XErrors.h"

#include <X11/Xlib.h>

namespace {

// A protocol error about one request: nothing to report and nothing to stop. Connection loss is
// a different handler (XSetIOErrorHandler) and is left to the X library.
int IgnoreError(Display*, XErrorEvent*)
{
	return 0;
}

}  // namespace

void IgnoreXProtocolErrors()
{
	XSetErrorHandler(IgnoreError);
}

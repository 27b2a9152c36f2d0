// GLib-based libraries (GdkPixbuf, librsvg) report through GLib's log. The kit catches their
// domains so that nothing they say about a bad file reaches standard output or standard error.
#pragma once

// Installs the handlers once; safe from any thread.
void QuietGLibLibraries();

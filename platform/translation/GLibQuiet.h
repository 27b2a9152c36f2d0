// GLib-based libraries (GdkPixbuf, librsvg) report through GLib's log. The kit catches their
// domains so that nothing they say about a bad file reaches standard output or standard error.
//
// This is no workaround but the way GLib means a program to route those messages; it can go
// only if the kit stops reading through GdkPixbuf and librsvg. What does lapse is the GModule
// domain, caught for GdkPixbuf's loader modules: with a GdkPixbuf built with its loaders inside
// the library (the "builtin_loaders" option), nothing logs there and it can leave kDomains.
#pragma once

// Installs the handlers once; safe from any thread.
void QuietGLibLibraries();

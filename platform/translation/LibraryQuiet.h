// Some decoding libraries print to standard output or standard error on their own, with no
// hook to stop them: libjxl as Debian builds it traces every failure it meets, dav1d reports
// failed input checks. The kit answers their printf calls itself: whatever those libraries
// print to the standard streams is dropped, and everyone else's printing goes on unchanged.
#pragma once

// Finds the libraries' code once; safe from any thread. Translators that use such a library
// call it before their first decode (it also makes sure this quieting is linked in).
void QuietNativeLibraries();
// Looks again after a decoder has been loaded with its libraries, which it then quiets too.
void QuietLibrariesLoadedSince();

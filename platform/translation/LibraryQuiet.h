// Some decoding libraries print to standard output or standard error on their own, with no
// hook to stop them: libjxl as Debian builds it traces every failure it meets, dav1d reports
// failed input checks. The kit answers their printf calls itself: whatever those libraries
// print to the standard streams is dropped, and everyone else's printing goes on unchanged.
#pragma once

// The libraries loaded when the program started are found at the first printf. Called after a
// decoder module has been loaded, this finds the libraries it brought, which are then quieted
// too; safe from any thread.
void QuietLibrariesLoadedSince();

// Some decoding libraries print to standard output or standard error on their own, with no
// hook to stop them: libjxl as Debian builds it traces every failure it meets, dav1d reports
// failed input checks. The kit answers their printf calls itself: whatever those libraries
// print to the standard streams is dropped, and everyone else's printing goes on unchanged.
//
// It can go when no library in the list prints by itself any more, which the test
// Quiet.LibrariesSayNothingAboutBadFiles shows with the interposition switched off: a libjxl
// built without its failure tracing (JXL_DEBUG_ON_ERROR; Debian 12's 0.7.0 traces), and a
// libheif whose decoder plugins give dav1d and libde265 a logger of their own rather than
// leaving their default one on stderr (Debian 12's 1.15.1 leaves it). Each library leaves
// kNoisyLibraries (LibraryQuiet.cpp) as soon as that test passes without it.
#pragma once

// The libraries loaded when the program started are found at the first printf. Called after a
// decoder module has been loaded, this finds the libraries it brought, which are then quieted
// too; safe from any thread.
void QuietLibrariesLoadedSince();

// A translator that exists only in test builds, to stand for a decoder that an attacker's file
// has taken over. It claims files that begin with the PNG signature (so that the viewer sends
// them to a helper for built-in formats), then "GPHOSTILE " and the name of what to do:
//   crash      writes through a null pointer
//   loop       spins for ever
//   allocate   allocates and touches memory without bound
//   open-file  opens a file of the system
//   socket     makes a network socket and connects it
//   junk       writes bytes that are no record onto the helper's socket
//   unsealed   answers with a memfd of pixels that is not sealed
// In a locked-down helper each of them ends that helper; anywhere else they do what they say.
#pragma once

#include <string>

#include "translation/Translator.h"

// Its row, to be put first in a helper's table.
TranslatorEntry HostileEntry();

// The bytes of a hostile file that does `what`.
std::string HostileFile(const std::string& what);

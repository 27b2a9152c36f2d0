// What a PNM file (P1 to P6) must hold for the picture its header announces, checked before
// any decoder allocates that picture.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

namespace pnm_size {

// True when the `length` bytes of a PNM file can hold the samples its header promises: a raw
// file (P4, P5, P6) width x height samples of their size, a plain one (P1, P2, P3) one character
// a sample (P1) or a digit and a separator a sample. False for a header that promises more, or
// that cannot be read (the decoder then says what is wrong with it). A 19-byte
// "P5 16000 16000 255" holds 0 of the 256 million bytes it promises.
bool HoldsItsSamples(const uint8* data, size_t length);

}  // namespace pnm_size

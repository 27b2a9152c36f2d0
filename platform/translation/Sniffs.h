// The signatures of the formats whose decoders are loaded on first use: the roster asks these
// without loading anything. None allocates.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

bool LooksLikeTiff(const uint8* bytes, size_t length);
bool LooksLikeAvif(const uint8* bytes, size_t length);
bool LooksLikeHeic(const uint8* bytes, size_t length);
bool LooksLikeJxl(const uint8* bytes, size_t length);
bool LooksLikeSvg(const uint8* bytes, size_t length);
// A gzip stream whose first inflated bytes look like SVG. Inflates into memory of its own on
// the stack: still allocates nothing.
bool LooksLikeSvgz(const uint8* bytes, size_t length);

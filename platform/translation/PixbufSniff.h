// The signatures of the formats read through GdkPixbuf. None allocates.
#pragma once

#include "support/SupportDefs.h"

bool LooksLikeIco(const uint8* bytes, size_t length);  // icons and cursors
bool LooksLikeAni(const uint8* bytes, size_t length);
bool LooksLikeIcns(const uint8* bytes, size_t length);
bool LooksLikePnm(const uint8* bytes, size_t length);
bool LooksLikeXpm(const uint8* bytes, size_t length);
bool LooksLikeXbm(const uint8* bytes, size_t length);
// TGA has no signature: a header whose every field holds a value the format allows.
bool LooksLikeTga(const uint8* bytes, size_t length);

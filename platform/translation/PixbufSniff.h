// The signatures of the formats read through GdkPixbuf. None allocates.
#pragma once

#include "SupportDefs.h"

bool LooksLikeBmp(const uint8* bytes, size_t length);
// The whole file: its pixel offset lies inside it. GdkPixbuf's loader allocates whatever the
// offset claims before it checks anything else.
bool BmpOffsetFits(const uint8* data, size_t length);
bool LooksLikeIco(const uint8* bytes, size_t length);  // icons and cursors
bool LooksLikeAni(const uint8* bytes, size_t length);
bool LooksLikeIcns(const uint8* bytes, size_t length);
bool LooksLikePnm(const uint8* bytes, size_t length);
bool LooksLikeXpm(const uint8* bytes, size_t length);
bool LooksLikeXbm(const uint8* bytes, size_t length);
// TGA has no signature: a header whose every field holds a value the format allows.
bool LooksLikeTga(const uint8* bytes, size_t length);

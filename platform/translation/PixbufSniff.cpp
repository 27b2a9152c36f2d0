/*
 * Recognises picture formats from their leading bytes, reading nothing beyond the given length.
 * Most checks compare a fixed signature; the icon and TGA checks instead test whether header
 * fields hold plausible values. The functions keep no state, so they can be called in any order,
 * and a match says nothing about whether the rest of the file decodes.
 */
#include "translation/PixbufSniff.h"

#include <cstring>

#include "translation/PixelOps.h"

namespace {

bool starts_with(const uint8* bytes, size_t length, const char* text)
{
	size_t n = strlen(text);
	return length >= n && memcmp(bytes, text, n) == 0;
}

bool is_pnm_space(uint8 c)
{
	// '#' counts as well, because a comment may directly follow the two-character kind.
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#';
}

}  // namespace

bool LooksLikeIco(const uint8* bytes, size_t length)
{
	if (length < 6 || bytes[0] != 0 || bytes[1] != 0 || bytes[3] != 0)
		return false;
	return (bytes[2] == 1 || bytes[2] == 2) && ReadLE16(bytes + 4) > 0;
}

bool LooksLikeAni(const uint8* bytes, size_t length)
{
	return length >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "ACON", 4) == 0;
}

bool LooksLikeIcns(const uint8* bytes, size_t length)
{
	return starts_with(bytes, length, "icns");
}

bool LooksLikePnm(const uint8* bytes, size_t length)
{
	return length >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6'
		&& is_pnm_space(bytes[2]);
}

bool LooksLikeXpm(const uint8* bytes, size_t length)
{
	return starts_with(bytes, length, "/* XPM */");
}

bool LooksLikeXbm(const uint8* bytes, size_t length)
{
	return starts_with(bytes, length, "#define ");
}

bool LooksLikeTga(const uint8* bytes, size_t length)
{
	if (length < 18)
		return false;
	uint8 mapType = bytes[1], imageType = bytes[2], mapEntryBits = bytes[7];
	uint8 depth = bytes[16], descriptor = bytes[17];
	bool mapped = imageType == 1 || imageType == 9;
	bool known = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
	// Types 1 and 9 store palette indexes, so they are refused without a colour map; the other
	// types may still carry one.
	if (!known || mapType > 1 || (mapped && mapType != 1))
		return false;
	if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24
		&& mapEntryBits != 32)
		return false;
	if (ReadLE16(bytes + 12) == 0 || ReadLE16(bytes + 14) == 0)
		return false;
	if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
		return false;
	// Only the top two bits must be clear: a descriptor of 0x20 passes, 0x40 does not.
	return (descriptor & 0xc0) == 0;  // interleaved layouts were never used
}

/*
 * Finds one tag in the first TIFF directory through a small reader that checks every offset and
 * applies the file's byte order. Whatever is missing, cut short or malformed gives 1, so callers
 * see no separate error.
 */
#include "translation/ExifOrientation.h"

#include <cstring>

namespace {

constexpr uint16 kOrientationTag = 0x0112;
constexpr uint16 kShortType = 3;
constexpr size_t kEntrySize = 12;

struct TiffReader {
	const uint8* data;
	size_t length;
	bool bigEndian;

	bool U16(size_t at, uint16* out) const
	{
		// Testing at first keeps length - at from wrapping round when the offset lies past the
		// end.
		if (at > length || length - at < 2)
			return false;
		*out = bigEndian ? uint16(data[at] << 8 | data[at + 1]) : uint16(data[at + 1] << 8 | data[at]);
		return true;
	}
	bool U32(size_t at, uint32* out) const
	{
		uint16 a, b;
		if (!U16(at, &a) || !U16(at + 2, &b))
			return false;
		*out = bigEndian ? (uint32(a) << 16 | b) : (uint32(b) << 16 | a);
		return true;
	}
};

}  // namespace

int ExifOrientation(const uint8* data, size_t length)
{
	if (data == nullptr)
		return 1;
	if (length >= 6 && memcmp(data, "Exif\0\0", 6) == 0) {
		data += 6;
		length -= 6;
	}
	if (length < 8)
		return 1;
	TiffReader r{data, length, false};
	if (memcmp(data, "MM\0*", 4) == 0)
		r.bigEndian = true;
	else if (memcmp(data, "II*\0", 4) != 0)
		return 1;
	uint32 ifd;
	uint16 count;
	if (!r.U32(4, &ifd) || !r.U16(ifd, &count))
		return 1;
	// Only the first directory is read; its entries are bounded by the bytes held.
	for (uint32 i = 0; i < count; i++) {
		// Entries follow the two-byte count: with ifd 8, entry 1 starts at 8 + 2 + 12 = 22.
		size_t entry = size_t(ifd) + 2 + size_t(i) * kEntrySize;
		uint16 tag, type, value;
		// A short sits in the first two bytes of the value field in either byte order, hence
		// offset 8.
		if (!r.U16(entry, &tag) || !r.U16(entry + 2, &type) || !r.U16(entry + 8, &value))
			return 1;
		if (tag != kOrientationTag)
			continue;
		if (type != kShortType || value < 1 || value > 8)
			return 1;
		return value;
	}
	return 1;
}

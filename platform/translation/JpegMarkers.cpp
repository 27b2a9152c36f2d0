/*
 * Walks a JPEG's segments from the start of image to the first scan or end marker and fills a
 * JpegMarkers from the headers it meets. ICC chunks are only noted on the way, as pointers into
 * the caller's data, and joined after the walk, so they may come in any order. A false return can
 * leave some fields already filled.
 */
#include "translation/JpegMarkers.h"

#include <cstring>

#include "translation/ExifOrientation.h"
#include "translation/PixelOps.h"

namespace {

constexpr uint8 kSOI = 0xd8, kSOS = 0xda, kEOI = 0xd9;
constexpr uint8 kAPP1 = 0xe1, kAPP2 = 0xe2, kAPP14 = 0xee;
constexpr char kIccTag[] = "ICC_PROFILE";  // with its NUL: 12 bytes
constexpr size_t kIccTagLength = 12;
constexpr int kMaxIccChunks = 255;

bool is_frame(uint8 marker)
{
	// SOF0..SOF15 except DHT (c4), JPG (c8) and DAC (cc).
	return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool is_lossless(uint8 marker)
{
	return marker == 0xc3 || marker == 0xc7 || marker == 0xcb || marker == 0xcf;
}

struct IccChunks {
	// Indexed by the chunk's own number, which starts at 1, so slot 0 stays unused.
	const uint8* part[kMaxIccChunks + 1] = {};
	size_t length[kMaxIccChunks + 1] = {};
	int count = 0;

	void Add(const uint8* body, size_t size)
	{
		if (size < kIccTagLength + 2 || memcmp(body, kIccTag, kIccTagLength) != 0)
			return;
		int sequence = body[kIccTagLength], total = body[kIccTagLength + 1];
		// The first chunk accepted fixes the total and later ones must agree with it; a repeated
		// number replaces the earlier chunk.
		if (sequence < 1 || sequence > total || (count != 0 && total != count))
			return;
		count = total;
		part[sequence] = body + kIccTagLength + 2;
		length[sequence] = size - kIccTagLength - 2;
	}
	void Assemble(std::vector<uint8>* out) const
	{
		for (int i = 1; i <= count; i++) {
			if (part[i] == nullptr) {
				out->clear();
				return;
			}
			out->insert(out->end(), part[i], part[i] + length[i]);
		}
	}
};

}  // namespace

bool ReadJpegMarkers(const uint8* data, size_t length, JpegMarkers* out)
{
	if (length < 4 || data[0] != 0xff || data[1] != kSOI)
		return false;
	IccChunks icc;
	bool frame = false;
	size_t at = 2;
	while (at + 4 <= length) {
		// As libjpeg does, with a warning: bytes other than a marker between two segments are
		// passed over, and so are FF 00 pairs.
		if (data[at] != 0xff) {
			at++;
			continue;
		}
		uint8 marker = data[at + 1];
		if (marker == 0xff) {  // fill byte
			// One byte only, so the last FF of a run is still paired with the marker code after
			// it.
			at++;
			continue;
		}
		if (marker == 0x00) {
			at += 2;
			continue;
		}
		if (marker == kSOS || marker == kEOI)
			break;
		size_t size = ReadBE16(data + at + 2);
		// The size counts its own two bytes, so less than 2 would wrap bodySize. With at = 2 and
		// size = 16, the body is bytes 6 to 19 and the next marker is looked for at 20.
		if (size < 2 || at + 2 + size > length)
			return false;
		const uint8* body = data + at + 4;
		size_t bodySize = size - 2;
		if (is_frame(marker) && !frame && bodySize >= 6) {
			frame = true;
			out->precision = body[0];
			out->height = ReadBE16(body + 1);
			out->width = ReadBE16(body + 3);
			out->components = body[5];
			out->lossless = is_lossless(marker);
		} else if (marker == kAPP1 && out->orientation == 1 && bodySize >= 6
			&& memcmp(body, "Exif\0\0", 6) == 0) {
			// While the orientation is still 1, a later Exif segment may set it.
			out->orientation = ExifOrientation(body, bodySize);
		} else if (marker == kAPP2) {
			icc.Add(body, bodySize);
		} else if (marker == kAPP14 && bodySize >= 5 && memcmp(body, "Adobe", 5) == 0) {
			out->adobe = true;
		}
		at += 2 + size;
	}
	icc.Assemble(&out->icc);
	return frame;
}

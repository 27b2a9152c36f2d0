/*
 * Tells picture formats apart by their first bytes, with no heap use of its own. TIFF and JPEG XL
 * are matched by fixed signatures, AVIF and HEIC by the brands in a leading ftyp box, and SVG by a
 * search for its root element. Gzip input is first inflated in part into a stack buffer, with
 * zlib's memory drawn from a stack arena, and then goes through the same SVG test.
 */
#include "translation/Sniffs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <zlib.h>

#include "translation/PixelOps.h"
#include "translation/Translator.h"

namespace {

constexpr size_t kBrandSize = 4;
const char* const kAv1Brands[] = {"avif", "avis"};
const char* const kHevcBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs",
	"mif1", "msf1"};

template <size_t N>
bool is_one_of(const uint8* brand, const char* const (&brands)[N])
{
	for (const char* b : brands) {
		if (memcmp(brand, b, kBrandSize) == 0)
			return true;
	}
	return false;
}

// True when the file-type box names one of the brands, as major or compatible brand.
template <size_t N>
bool has_brand(const uint8* bytes, size_t length, const char* const (&brands)[N])
{
	if (length < 16 || memcmp(bytes + 4, "ftyp", 4) != 0)
		return false;
	// The special sizes 0 (up to the end of the file) and 1 (a 64-bit size follows) are below 16
	// too, so such boxes are refused.
	size_t boxSize = ReadBE32(bytes);
	if (boxSize < 16)
		return false;
	// The box may be longer than the bytes at hand. The scan below starts at 16 because bytes 12
	// to 15 hold the minor version, not a brand.
	size_t end = std::min(boxSize, length);
	if (is_one_of(bytes + 8, brands))
		return true;
	for (size_t at = 16; at + kBrandSize <= end; at += kBrandSize) {
		if (is_one_of(bytes + at, brands))
			return true;
	}
	return false;
}

const uint8 kCodestream[2] = {0xff, 0x0a};
const uint8 kContainer[12] = {0, 0, 0, 0x0c, 'J', 'X', 'L', ' ', 0x0d, 0x0a, 0x87, 0x0a};

// zlib's memory for a sniff: its state and window come from here, on the caller's stack.
struct StackArena {
	alignas(std::max_align_t) uint8 bytes[48 * 1024];
	size_t used = 0;
};

voidpf arena_alloc(voidpf opaque, uInt items, uInt size)
{
	auto* arena = static_cast<StackArena*>(opaque);
	// Rounding up keeps the next block aligned: with an alignment of 16, a request for 100 bytes
	// takes 112.
	size_t want = (size_t(items) * size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
	if (want > sizeof arena->bytes - arena->used)
		return Z_NULL;
	void* p = arena->bytes + arena->used;
	arena->used += want;
	return p;
}

// Nothing is given back singly; the whole arena goes when the caller's frame ends.
void arena_free(voidpf, voidpf)
{
}

bool is_space(uint8 c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

bool LooksLikeTiff(const uint8* bytes, size_t length)
{
	if (length < 4)
		return false;
	// Classic TIFF (42) and BigTIFF (43), in either byte order.
	return memcmp(bytes, "II*\0", 4) == 0 || memcmp(bytes, "MM\0*", 4) == 0
		|| memcmp(bytes, "II+\0", 4) == 0 || memcmp(bytes, "MM\0+", 4) == 0;
}

bool LooksLikeAvif(const uint8* bytes, size_t length)
{
	return has_brand(bytes, length, kAv1Brands);
}

// An AVIF file that also lists mif1 among its compatible brands passes this test as well as
// LooksLikeAvif.
bool LooksLikeHeic(const uint8* bytes, size_t length)
{
	return has_brand(bytes, length, kHevcBrands);
}

bool LooksLikeJxl(const uint8* bytes, size_t length)
{
	return (length >= sizeof kCodestream && memcmp(bytes, kCodestream, sizeof kCodestream) == 0)
		|| (length >= sizeof kContainer && memcmp(bytes, kContainer, sizeof kContainer) == 0);
}

bool LooksLikeSvg(const uint8* bytes, size_t length)
{
	size_t at = 0;
	if (length >= 3 && memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
		at = 3;
	while (at < length && is_space(bytes[at]))
		at++;
	if (at >= length || bytes[at] != '<')
		return false;
	// An XML document whose first bytes hold the root element "svg" (the prolog, comments
	// and a doctype may come before it).
	static const char kRoot[] = "<svg";
	for (size_t i = at; i + 5 <= length; i++) {
		if (memcmp(bytes + i, kRoot, 4) == 0 && (is_space(bytes[i + 4]) || bytes[i + 4] == '>'))
			return true;
	}
	return false;
}

bool LooksLikeSvgz(const uint8* bytes, size_t length)
{
	constexpr uint8 kGzip[3] = {0x1f, 0x8b, 8};  // magic, then deflate
	if (length < 18 || memcmp(bytes, kGzip, 3) != 0)
		return false;
	StackArena arena;
	z_stream z = {};
	z.zalloc = arena_alloc;
	z.zfree = arena_free;
	z.opaque = &arena;
	// 15 asks for the full 32 KiB window, and adding 16 accepts only a gzip wrapper.
	if (inflateInit2(&z, 15 + 16) != Z_OK)
		return false;
	uint8 head[TranslatorEntry::kSniffBytes];
	z.next_in = const_cast<Bytef*>(bytes);
	z.avail_in = uInt(length);
	z.next_out = head;
	z.avail_out = sizeof head;
	// The input may stop mid-stream or the output may fill up, so an unfinished stream is no
	// failure here.
	int status = inflate(&z, Z_SYNC_FLUSH);
	size_t got = sizeof head - z.avail_out;
	inflateEnd(&z);
	return (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) && LooksLikeSvg(head, got);
}

/*
 * Turns the bytes of a file into a bitmap: the leading bytes pick a row of the table, and the
 * decoder that row opens writes the pixels. The overloads of Decode lead to the one taking a maker
 * and a size check, which passes each candidate to decode_with. Any answer but kNotMine ends the
 * search there. Rows are tried in table order, so when two sniffs match, the earlier row wins.
 */
#include "translation/TranslatorRoster.h"

#include <cstring>

#include "graphics/Bitmap.h"
#include "translation/PixelSink.h"
#include "translation/Translators.h"

BTranslatorRoster::BTranslatorRoster(std::vector<TranslatorEntry> entries)
	:
	fEntries(std::move(entries))
{
}

BTranslatorRoster* BTranslatorRoster::Default()
{
	// Never deleted, so the pointer stays good even while other statics are torn down at exit.
	static BTranslatorRoster* roster = new BTranslatorRoster(AllTranslators());
	return roster;
}

const TranslatorEntry* BTranslatorRoster::Find(const char* name) const
{
	for (const TranslatorEntry& entry : fEntries) {
		if (name != nullptr && strcmp(entry.name, name) == 0)
			return &entry;
	}
	return nullptr;
}

namespace {

size_t sniff_length(size_t length)
{
	return length < TranslatorEntry::kSniffBytes ? length : TranslatorEntry::kSniffBytes;
}

BBitmap* decode_with(const TranslatorEntry& entry, const uint8* data, size_t length,
	TranslatorResult* result, const BTranslatorRoster::BitmapMaker& make,
	const BTranslatorRoster::SizeCheck& fits)
{
	std::unique_ptr<PictureDecoder> decoder = entry.Open(data, length, result);
	if (!decoder)
		return nullptr;
	const PictureHeader& header = decoder->Header();
	// The size comes from the header alone: a picture too large to hold is refused before
	// a byte of it is allocated.
	if (header.width <= 0 || header.height <= 0 || header.width > BBitmap::kMaxSide
		|| header.height > BBitmap::kMaxSide
		|| int64(header.width) * int64(header.height) > BBitmap::kMaxPixels) {
		*result = TranslatorResult::kCannotRead;
		return nullptr;
	}
	int32 width, height;
	UprightSize(header.width, header.height, header.orientation, &width, &height);
	color_space space = header.hasAlpha ? B_RGBA32 : B_RGB32;
	if (fits && !fits(width, height, space)) {
		*result = TranslatorResult::kCannotRead;
		return nullptr;
	}
	std::unique_ptr<BBitmap> bitmap;
	bool refused = false;
	// Remembers a refusal as well as a bitmap, so a decoder that asks twice gets the same answer
	// and `make` is not called again.
	auto makeBitmap = [&]() -> BBitmap* {
		if (!bitmap && !refused) {
			// The rectangle's edges are inclusive: 640 pixels across run from 0 to 639.
			bitmap.reset(make ? make(width, height, space)
				: new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space));
			if (!bitmap || bitmap->InitCheck() != B_OK) {
				bitmap.reset();
				refused = true;
			}
		}
		return bitmap.get();
	};
	*result = decoder->DecodeWhenReady(makeBitmap);
	// A missing bitmap overrides whatever the decoder reported, and a kOk from a decoder that
	// never asked for one becomes kCannotRead, so kOk always comes with a bitmap.
	if (refused || (*result == TranslatorResult::kOk && !bitmap))
		*result = TranslatorResult::kCannotRead;
	// On failure the unique_ptr frees a bitmap that may be half written.
	return *result == TranslatorResult::kOk ? bitmap.release() : nullptr;
}

}  // namespace

const TranslatorEntry* BTranslatorRoster::Identify(const uint8* bytes, size_t length) const
{
	size_t sniff = sniff_length(length);
	for (const TranslatorEntry& entry : fEntries) {
		if (entry.sniff(bytes, sniff))
			return &entry;
	}
	return nullptr;
}

BBitmap* BTranslatorRoster::Decode(const TranslatorEntry* entry, const uint8* data, size_t length,
	TranslatorResult* result) const
{
	return Decode(entry, data, length, result, BitmapMaker());
}

BBitmap* BTranslatorRoster::Decode(const TranslatorEntry* entry, const uint8* data, size_t length,
	TranslatorResult* result, const BitmapMaker& make, const SizeCheck& fits) const
{
	*result = TranslatorResult::kNotMine;
	if (entry == nullptr)
		return nullptr;
	BBitmap* bitmap = decode_with(*entry, data, length, result, make, fits);
	if (*result != TranslatorResult::kNotMine)
		return bitmap;
	// The chosen entry declined after all: the later entries that claim the bytes come next.
	size_t sniff = sniff_length(length);
	// Rows up to and including `entry` are skipped by address, not by name, so `entry` must point
	// into this roster's own table; a copy would match no row and nothing more would be asked.
	bool after = false;
	for (const TranslatorEntry& next : fEntries) {
		if (!after) {
			after = &next == entry;
			continue;
		}
		if (!next.sniff(data, sniff))
			continue;
		bitmap = decode_with(next, data, length, result, make, fits);
		if (*result != TranslatorResult::kNotMine)
			return bitmap;
	}
	return nullptr;
}

BBitmap* BTranslatorRoster::Decode(const uint8* data, size_t length, TranslatorResult* result) const
{
	// When no sniff matches, the null entry comes back as kNotMine.
	return Decode(Identify(data, length), data, length, result);
}

// The table of translators a read goes through, in the order they are asked.
#pragma once

#include <functional>
#include <vector>

#include "translation/Translator.h"

#include "graphics/Forward.h"
#include "graphics/GraphicsDefs.h"

class BTranslatorRoster {
public:
	BTranslatorRoster() = default;
	explicit BTranslatorRoster(std::vector<TranslatorEntry> entries);

	// Every translator of the kit (Translators.h). Lives for the whole program; safe from any
	// thread.
	static BTranslatorRoster* Default();

	void AddTranslator(const TranslatorEntry& entry) { fEntries.push_back(entry); }
	const std::vector<TranslatorEntry>& Entries() const { return fEntries; }
	// The entry of that name, or nullptr: how a read identified in one place (another
	// process, say) finds its translator again.
	const TranslatorEntry* Find(const char* name) const;

	// The first entry whose sniff claims these leading bytes (only the first kSniffBytes are
	// looked at), or nullptr. The entry lives as long as the roster.
	const TranslatorEntry* Identify(const uint8* bytes, size_t length) const;

	// Decodes a whole file held in memory with `entry`, which Identify chose from its first
	// bytes: nothing is sniffed again. Should the entry's open say kNotMine after all, the
	// entries after it that claim the bytes are asked in turn. *result says why the bitmap is
	// nullptr (kNotMine when no entry took the file). The caller owns the bitmap. A picture
	// over BBitmap::kMaxPixels (or a side over kMaxSide) is kCannotRead, refused from its
	// header before anything is allocated.
	BBitmap* Decode(const TranslatorEntry* entry, const uint8* data, size_t length,
		TranslatorResult* result) const;
	// The same, writing into a bitmap that `make` gives for the upright size and colour space
	// (nullptr when it cannot: kCannotRead): pixels that live elsewhere, as the decoder helper's
	// memfd does. `make` is called once at most, on this thread, and may come late: a decoder
	// may decode into memory of its own before it asks (PictureDecoder::DecodeWhenReady), and a
	// file found broken by then costs no bitmap.
	// `fits`, when given, is asked with the same size before anything is decoded: a picture it
	// refuses is kCannotRead at once, so that a limit on the bitmap holds for the decoder's own
	// memory too.
	typedef std::function<BBitmap*(int32 width, int32 height, color_space space)> BitmapMaker;
	typedef std::function<bool(int32 width, int32 height, color_space space)> SizeCheck;
	BBitmap* Decode(const TranslatorEntry* entry, const uint8* data, size_t length,
		TranslatorResult* result, const BitmapMaker& make, const SizeCheck& fits = SizeCheck()) const;
	// Identify, then Decode.
	BBitmap* Decode(const uint8* data, size_t length, TranslatorResult* result) const;

private:
	std::vector<TranslatorEntry> fEntries;
};

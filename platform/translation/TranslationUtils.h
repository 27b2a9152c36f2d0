// Reading pictures into bitmaps.
#pragma once

#include "support/SupportDefs.h"

#include "graphics/Forward.h"
#include "translation/Forward.h"
#include "translation/Translator.h"  // TranslatorResult

class BTranslationUtils {
public:
	// A new bitmap, owned by the caller, for a file that a translator of roster (the default
	// roster when nullptr) reads; nullptr for everything else. Only regular files are read
	// (after following links), and a file no translator claims costs one read of its first
	// bytes; the translator those bytes chose is the one that decodes. Blocks for the time of
	// the decode, and while the process has no descriptor to spare for up to 2 s more, reading
	// the file again as descriptors come free (a file that could not be opened for want of
	// descriptors is not taken for one that is not a picture); callable from any thread.
	//
	// When result is not nullptr it says why there is no bitmap: kNotMine for a file no
	// translator claims (an empty file too), kBroken for one of a known format that is
	// truncated or corrupt, kCannotRead for one the kit cannot read (a feature or a size it
	// does not handle, a module that will not load, or a path that is not a readable regular
	// file). kOk with the bitmap.
	static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = nullptr,
		TranslatorResult* result = nullptr);

	// The same for a picture already in memory.
	static BBitmap* GetBitmap(const void* data, size_t length, BTranslatorRoster* roster = nullptr,
		TranslatorResult* result = nullptr);
};

// Reading pictures into bitmaps.
#pragma once

#include "support/SupportDefs.h"

#include "graphics/Forward.h"
#include "translation/Forward.h"

class BTranslationUtils {
public:
	// A new bitmap, owned by the caller, for a file that a translator of roster (the default
	// roster when nullptr) reads; nullptr for everything else. Only regular files are read
	// (after following links), and a file no translator claims costs one read of its first
	// bytes. Blocks for the time of the decode; callable from any thread.
	static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = nullptr);

	// The same for a picture already in memory.
	static BBitmap* GetBitmap(const void* data, size_t length, BTranslatorRoster* roster = nullptr);
};

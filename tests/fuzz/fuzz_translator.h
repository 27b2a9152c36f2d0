// One libFuzzer entry point per translator: the bytes are decoded by a roster holding only that
// translator's row of the kit's table, as the default roster would once the sniff has chosen
// it. The row's open is the one given, so a format of a module is decoded from the translator
// code the fuzzer links rather than from a loaded module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/Bitmap.h"
#include "translation/Formats.h"
#include "translation/TranslatorRoster.h"

inline int FuzzOneTranslator(const uint8_t* data, size_t size, const char* name, TranslatorOpen open)
{
	static BTranslatorRoster* roster = [&] {
		const TranslatorEntry* row = BTranslatorRoster::Default()->Find(name);
		if (row == nullptr)
			abort();  // a fuzzer named a row the table does not have
		TranslatorEntry entry = *row;
		entry.open = open;
		entry.module = nullptr;
		return new BTranslatorRoster({entry});
	}();
	TranslatorResult result;
	delete roster->Decode(data, size, &result);
	return 0;
}

// One libFuzzer entry point per translator: the bytes are decoded by a roster holding only that
// translator, as the default roster would once the sniff has chosen it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/Bitmap.h"
#include "translation/TranslatorRoster.h"

template <typename T, typename... Args>
int FuzzOneTranslator(const uint8_t* data, size_t size, Args... args)
{
	static const T translator(args...);
	static BTranslatorRoster roster({&translator});
	TranslatorResult result;
	delete roster.Decode(data, size, &result);
	return 0;
}

// The table of translators, in the order they are asked; the long-tail fallback comes last.
#pragma once

#include <vector>

#include "translation/Translator.h"

#include "graphics/Forward.h"

class BTranslatorRoster {
public:
	BTranslatorRoster() = default;
	explicit BTranslatorRoster(std::vector<const Translator*> translators);

	// Every translator of the kit. Lives for the whole program; safe from any thread.
	static BTranslatorRoster* Default();

	void AddTranslator(const Translator* translator) { fTranslators.push_back(translator); }
	const std::vector<const Translator*>& Translators() const { return fTranslators; }

	// The first translator whose sniff claims these leading bytes, or nullptr.
	const Translator* Identify(const uint8* bytes, size_t length) const;

	// Decodes a whole file held in memory. *result says why the bitmap is nullptr.
	// The caller owns the bitmap.
	BBitmap* Decode(const uint8* data, size_t length, TranslatorResult* result) const;

private:
	std::vector<const Translator*> fTranslators;
};

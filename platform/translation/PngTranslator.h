// PNG: every colour type and depth, palettes, tRNS, interlacing, ICC and eXIf; of an animated
// PNG, the default image. Common intact files are inflated whole with libdeflate and unfiltered
// here (PngWhole.h); the rest, and anything damaged, go through libspng row by row.
#pragma once

#include "translation/Translator.h"

class PngTranslator : public Translator {
public:
	const char* Name() const override { return "PNG"; }
	const char* MimeType() const override { return "image/png"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

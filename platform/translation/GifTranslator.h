// GIF through giflib: the first frame on the logical screen, with its transparency.
#pragma once

#include "translation/Translator.h"

class GifTranslator : public Translator {
public:
	const char* Name() const override { return "GIF"; }
	const char* MimeType() const override { return "image/gif"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

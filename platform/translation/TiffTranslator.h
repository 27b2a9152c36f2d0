// TIFF through libtiff: the first page, in every layout libtiff's RGBA reader handles, with its
// Orientation tag, ICC profile and alpha.
#pragma once

#include "translation/Translator.h"

class TiffTranslator : public Translator {
public:
	const char* Name() const override { return "TIFF"; }
	const char* MimeType() const override { return "image/tiff"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

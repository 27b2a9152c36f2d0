// JPEG XL through libjxl: the first frame, composited, oriented by the library, in sRGB.
#pragma once

#include "translation/Translator.h"

class JxlTranslator : public Translator {
public:
	const char* Name() const override { return "JPEG XL"; }
	const char* MimeType() const override { return "image/jxl"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

// Portable arbitrary maps (P7): grey, grey with alpha, RGB and RGB with alpha, 8 or 16 bits a
// sample. The older PNM kinds (P1 to P6) go through GdkPixbuf.
#pragma once

#include "translation/Translator.h"

class PamTranslator : public Translator {
public:
	const char* Name() const override { return "PAM"; }
	const char* MimeType() const override { return "image/x-portable-arbitrarymap"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

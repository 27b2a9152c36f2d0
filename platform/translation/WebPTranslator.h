// WebP through libwebp: lossy, lossless, alpha, EXIF orientation and ICC; of an animation, the
// first frame on its canvas.
#pragma once

#include "translation/Translator.h"

class WebPTranslator : public Translator {
public:
	const char* Name() const override { return "WebP"; }
	const char* MimeType() const override { return "image/webp"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

// SVG through librsvg and cairo, rendered at the document's intrinsic size (its viewBox size,
// or a default square, when it gives none). References outside the file are not followed.
#pragma once

#include "translation/Translator.h"

class SvgTranslator : public Translator {
public:
	// The side of a document that gives neither a size nor a viewBox.
	static constexpr int32 kDefaultSide = 512;

	const char* Name() const override { return "SVG"; }
	const char* MimeType() const override { return "image/svg+xml"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

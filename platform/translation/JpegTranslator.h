// JPEG through libjpeg-turbo: baseline, progressive, arithmetic, grey, CMYK and YCCK, with EXIF
// orientation and ICC profiles. A file the library decoded with warnings (a truncated or
// damaged scan) is shown as far as it decoded.
#pragma once

#include "translation/Translator.h"

class JpegTranslator : public Translator {
public:
	const char* Name() const override { return "JPEG"; }
	const char* MimeType() const override { return "image/jpeg"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

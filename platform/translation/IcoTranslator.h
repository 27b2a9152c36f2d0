// Windows icons and cursors: the first picture of the directory. PNG-coded entries go to the
// PNG translator; bitmap entries to GdkPixbuf's icon loader, handed a directory of that one
// entry.
#pragma once

#include "translation/Translator.h"

class IcoTranslator : public Translator {
public:
	const char* Name() const override { return "ICO"; }
	const char* MimeType() const override { return "image/vnd.microsoft.icon"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

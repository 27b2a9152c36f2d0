// The long tail of raster formats through GdkPixbuf's loaders: ICO and CUR, TGA, PNM, XPM,
// XBM, ICNS and ANI. Each format has its own sniff and asks for its loader by name, so a file
// never reaches a loader other than the one its content names.
#pragma once

#include "translation/Translator.h"

class PixbufTranslator : public Translator {
public:
	enum class Format { kIco, kAni, kIcns, kPnm, kXpm, kXbm, kTga };
	explicit PixbufTranslator(Format format) : fFormat(format) {}

	const char* Name() const override;
	const char* MimeType() const override;
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;

private:
	Format fFormat;
};

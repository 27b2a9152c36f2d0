// HEIF pictures through libheif: HEIC (HEVC) and AVIF (AV1) stills, the primary image, with the
// file's rotation, mirroring and crop applied by the library, alpha and ICC profiles.
#pragma once

#include "translation/Translator.h"

class HeifTranslator : public Translator {
public:
	enum class Codec { kHevc, kAv1 };
	explicit HeifTranslator(Codec codec) : fCodec(codec) {}

	const char* Name() const override { return fCodec == Codec::kAv1 ? "AVIF" : "HEIC"; }
	const char* MimeType() const override
	{
		return fCodec == Codec::kAv1 ? "image/avif" : "image/heic";
	}
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;

private:
	Codec fCodec;
};

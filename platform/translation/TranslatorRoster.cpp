#include "translation/TranslatorRoster.h"

#include "graphics/Bitmap.h"
#include "translation/PixelSink.h"
#include "translation/Translators.h"

BTranslatorRoster::BTranslatorRoster(std::vector<const Translator*> translators)
	:
	fTranslators(std::move(translators))
{
}

BTranslatorRoster* BTranslatorRoster::Default()
{
	static BTranslatorRoster* roster = new BTranslatorRoster(AllTranslators());
	return roster;
}

const Translator* BTranslatorRoster::Identify(const uint8* bytes, size_t length) const
{
	size_t sniff = length < Translator::kSniffBytes ? length : Translator::kSniffBytes;
	for (const Translator* translator : fTranslators) {
		if (translator->Identify(bytes, sniff))
			return translator;
	}
	return nullptr;
}

namespace {

BBitmap* decode_with(const Translator* translator, const uint8* data, size_t length,
	TranslatorResult* result)
{
	std::unique_ptr<PictureDecoder> decoder = translator->Open(data, length, result);
	if (!decoder)
		return nullptr;
	const PictureHeader& header = decoder->Header();
	// The size comes from the header alone: a picture too large to hold is refused before
	// a byte of it is allocated.
	if (header.width <= 0 || header.height <= 0 || header.width > BBitmap::kMaxSide
		|| header.height > BBitmap::kMaxSide
		|| int64(header.width) * int64(header.height) > BBitmap::kMaxPixels) {
		*result = TranslatorResult::kCannotRead;
		return nullptr;
	}
	int32 width, height;
	UprightSize(header.width, header.height, header.orientation, &width, &height);
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, float(width - 1), float(height - 1)),
		header.hasAlpha ? B_RGBA32 : B_RGB32);
	if (bitmap->InitCheck() != B_OK) {
		*result = TranslatorResult::kCannotRead;
		return nullptr;
	}
	*result = decoder->Decode(bitmap.get());
	return *result == TranslatorResult::kOk ? bitmap.release() : nullptr;
}

}  // namespace

BBitmap* BTranslatorRoster::Decode(const uint8* data, size_t length, TranslatorResult* result) const
{
	*result = TranslatorResult::kNotMine;
	size_t sniff = length < Translator::kSniffBytes ? length : Translator::kSniffBytes;
	for (const Translator* translator : fTranslators) {
		if (!translator->Identify(data, sniff))
			continue;
		BBitmap* bitmap = decode_with(translator, data, length, result);
		if (*result != TranslatorResult::kNotMine)
			return bitmap;
	}
	return nullptr;
}

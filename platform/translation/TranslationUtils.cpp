#include "translation/TranslationUtils.h"

#include "graphics/Bitmap.h"
#include "translation/HelperDecoding.h"
#include "translation/PictureFile.h"
#include "translation/TranslatorRoster.h"

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster)
{
	if (roster == nullptr || roster == BTranslatorRoster::Default()) {
		// The default roster's pictures are decoded out of process where helpers run.
		bool handled = false;
		BBitmap* bitmap = helper_decoding::DecodeFile(path, &handled);
		if (handled)
			return bitmap;
		roster = BTranslatorRoster::Default();
	}
	PictureFile file;
	if (file.Open(path, Translator::kSniffBytes) != B_OK)
		return nullptr;
	// A file that no translator claims costs no more than its first bytes.
	if (roster->Identify(file.Head(), file.HeadLength()) == nullptr)
		return nullptr;
	if (file.ReadAll() != B_OK)
		return nullptr;
	TranslatorResult result;
	return roster->Decode(file.Data(), file.Length(), &result);
}

BBitmap* BTranslationUtils::GetBitmap(const void* data, size_t length, BTranslatorRoster* roster)
{
	if (data == nullptr)
		return nullptr;
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	TranslatorResult result;
	return roster->Decode(static_cast<const uint8*>(data), length, &result);
}

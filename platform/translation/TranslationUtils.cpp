#include "translation/TranslationUtils.h"

#include "graphics/Bitmap.h"
#include "translation/HelperDecoding.h"
#include "translation/PictureFile.h"
#include "translation/TranslatorRoster.h"

namespace {

BBitmap* answer(BBitmap* bitmap, TranslatorResult why, TranslatorResult* result)
{
	if (result != nullptr)
		*result = why;
	return bitmap;
}

}  // namespace

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster,
	TranslatorResult* result)
{
	if (roster == nullptr || roster == BTranslatorRoster::Default()) {
		// The default roster's pictures are decoded out of process where helpers run.
		bool handled = false;
		TranslatorResult why;
		BBitmap* bitmap = helper_decoding::DecodeFile(path, &handled, &why);
		if (handled)
			return answer(bitmap, why, result);
		roster = BTranslatorRoster::Default();
	}
	PictureFile file;
	if (file.Open(path, TranslatorEntry::kSniffBytes) != B_OK)
		return answer(nullptr, TranslatorResult::kCannotRead, result);
	// A file that no translator claims costs no more than its first bytes.
	const TranslatorEntry* entry = roster->Identify(file.Head(), file.HeadLength());
	if (entry == nullptr)
		return answer(nullptr, TranslatorResult::kNotMine, result);
	if (file.ReadAll() != B_OK)
		return answer(nullptr, TranslatorResult::kCannotRead, result);
	TranslatorResult why;
	BBitmap* bitmap = roster->Decode(entry, file.Data(), file.Length(), &why);
	return answer(bitmap, why, result);
}

BBitmap* BTranslationUtils::GetBitmap(const void* data, size_t length, BTranslatorRoster* roster,
	TranslatorResult* result)
{
	if (data == nullptr)
		return answer(nullptr, TranslatorResult::kNotMine, result);
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	TranslatorResult why;
	BBitmap* bitmap = roster->Decode(static_cast<const uint8*>(data), length, &why);
	return answer(bitmap, why, result);
}

#include "translation/TranslationUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

// A process that has run out of descriptors (a flood of connections, a leak elsewhere) usually
// has some again soon; a picture read meanwhile waits this long at most, in pauses from the
// first to the longest.
constexpr useconds_t kDescriptorWait = 2000000;
constexpr useconds_t kFirstDescriptorPause = 10000;
constexpr useconds_t kLongestDescriptorPause = 250000;

bool out_of_descriptors()
{
	int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		close(fd);
		return false;
	}
	return errno == EMFILE || errno == ENFILE;
}

BBitmap* read_bitmap_file(const char* path, BTranslatorRoster* roster, TranslatorResult* result)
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

}  // namespace

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster,
	TranslatorResult* result)
{
	TranslatorResult why = TranslatorResult::kOk;
	BBitmap* bitmap = read_bitmap_file(path, roster, &why);
	// Out of descriptors, "could not read" says nothing about the file: it is read again as
	// descriptors come free, waiting a little longer each time, for up to kDescriptorWait.
	useconds_t pause = kFirstDescriptorPause;
	for (useconds_t waited = 0; bitmap == nullptr && why != TranslatorResult::kNotMine
		 && waited < kDescriptorWait && out_of_descriptors();
		 waited += pause, pause = std::min(2 * pause, kLongestDescriptorPause)) {
		usleep(pause);
		bitmap = read_bitmap_file(path, roster, &why);
	}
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

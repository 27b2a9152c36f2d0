// Windows icons and cursors: the first picture of the directory. PNG-coded entries go to the
// PNG translator; bitmap entries to GdkPixbuf's icon loader, handed a directory of that one
// entry.
#include <cstring>
#include <vector>

#include "translation/Formats.h"
#include "translation/PixelOps.h"

namespace {

// GdkPixbuf's icon loader, in its module, reads the bitmap entries.
const TranslatorEntry kBitmapLoader = {"ICO", "image/vnd.microsoft.icon", LooksLikeIco, nullptr,
	kPixbufModule};

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kEntryOffsetField = 12;  // where the picture starts
constexpr size_t kEntryPlanesField = 4;
constexpr size_t kEntryBitsField = 6;
constexpr size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER, which every bitmap entry has
constexpr int32 kMaxDirectorySide = 256;  // stored as 0

// Windows and browsers size a bitmap entry by its own header, not by the directory: the
// directory entry handed on is made to agree with it (the height counts the mask's rows too).
void trust_the_picture(const uint8* picture, size_t size, uint8* entry)
{
	if (size < kInfoHeaderSize || ReadLE32(picture) < kInfoHeaderSize)
		return;
	int32 width = int32(ReadLE32(picture + 4));
	int32 height = int32(ReadLE32(picture + 8)) / 2;
	if (width <= 0 || height <= 0 || width > kMaxDirectorySide || height > kMaxDirectorySide)
		return;
	entry[0] = uint8(width == kMaxDirectorySide ? 0 : width);
	entry[1] = uint8(height == kMaxDirectorySide ? 0 : height);
	memcpy(entry + kEntryPlanesField, picture + 12, 2);
	memcpy(entry + kEntryBitsField, picture + 14, 2);
}

// Lends the header and decoding of an inner decoder, keeping the bytes it reads alive.
class IcoDecoder : public PictureDecoder {
public:
	IcoDecoder(std::vector<uint8> bytes) : fBytes(std::move(bytes)) {}
	const std::vector<uint8>& Bytes() const { return fBytes; }
	void SetInner(std::unique_ptr<PictureDecoder> inner)
	{
		fInner = std::move(inner);
		fHeader = fInner->Header();
	}
	TranslatorResult Decode(BBitmap* bitmap) override { return fInner->Decode(bitmap); }

private:
	std::vector<uint8> fBytes;
	std::unique_ptr<PictureDecoder> fInner;
};

}  // namespace

std::unique_ptr<PictureDecoder> OpenIco(const uint8* data, size_t length, TranslatorResult* result)
{
	*result = TranslatorResult::kBroken;
	if (length < kDirectoryHeader + kEntrySize)
		return nullptr;
	const uint8* entry = data + kDirectoryHeader;
	size_t offset = ReadLE32(entry + kEntryOffsetField);
	if (offset >= length)
		return nullptr;
	// The entry's own length is often wrong in files other readers show; the picture's
	// decoder finds its end, so it is given the rest of the file.
	size_t size = length - offset;
	if (LooksLikePng(data + offset, size)) {
		auto decoder = std::make_unique<IcoDecoder>(std::vector<uint8>(data + offset, data + offset + size));
		std::unique_ptr<PictureDecoder> inner =
			OpenPng(decoder->Bytes().data(), decoder->Bytes().size(), result);
		if (!inner)
			return nullptr;
		decoder->SetInner(std::move(inner));
		return decoder;
	}
	std::vector<uint8> single(kDirectoryHeader + kEntrySize + size);
	memcpy(single.data(), data, kDirectoryHeader);
	single[4] = 1;  // one entry
	single[5] = 0;
	memcpy(single.data() + kDirectoryHeader, entry, kEntrySize);
	trust_the_picture(data + offset, size, single.data() + kDirectoryHeader);
	uint32 newOffset = kDirectoryHeader + kEntrySize;
	uint8* field = single.data() + kDirectoryHeader + kEntryOffsetField;
	for (int i = 0; i < 4; i++)
		field[i] = uint8(newOffset >> (8 * i));
	memcpy(single.data() + newOffset, data + offset, size);
	auto decoder = std::make_unique<IcoDecoder>(std::move(single));
	std::unique_ptr<PictureDecoder> inner =
		kBitmapLoader.Open(decoder->Bytes().data(), decoder->Bytes().size(), result);
	if (!inner)
		return nullptr;
	decoder->SetInner(std::move(inner));
	return decoder;
}

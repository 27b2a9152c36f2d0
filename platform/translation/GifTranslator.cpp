// GIF through giflib: the first frame on the logical screen, with its transparency.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "translation/Formats.h"
#include "translation/PixelSink.h"

namespace {

// giflib reports the same -1 for a control block without transparency, and no index byte (0 to
// 255) equals it, so WriteRow needs no separate flag.
constexpr int kNoTransparency = -1;
// The rows of an interlaced frame come in four passes: start row and step of each.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// A frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
constexpr int kPassStep[4] = {8, 8, 4, 2};

// A file with neither a global nor a local colour table is shown in the table browsers use for
// it: black, white, and black for every other index.
const ColorMapObject& default_colours()
{
	// The entries not listed are zeroed, which makes them black. Both objects are static because
	// fColors keeps a pointer to the map.
	static GifColorType colours[256] = {{0, 0, 0}, {255, 255, 255}};
	static ColorMapObject map = {256, 8, false, colours};
	return map;
}

// position never passes length, since read_memory advances it only by what it copied.
struct MemoryReader {
	const uint8* data;
	size_t length;
	size_t position = 0;
};

// giflib's read callback. Near the end it copies what is left and returns that shorter count,
// which giflib treats as a failed read.
int read_memory(GifFileType* gif, GifByteType* buffer, int size)
{
	auto* reader = static_cast<MemoryReader*>(gif->UserData);
	size_t left = reader->length - reader->position;
	size_t n = std::min(left, size_t(size > 0 ? size : 0));
	memcpy(buffer, reader->data + reader->position, n);
	reader->position += n;
	return int(n);
}

// Init and Decode share one forward-only giflib stream: Init stops just after the first image
// descriptor, and Decode reads the pixel data from there. So Init must succeed first, Decode works
// once, and the file's bytes must outlive the object.
class GifDecoder : public PictureDecoder {
public:
	~GifDecoder() override
	{
		if (fGif) {
			int error;
			DGifCloseFile(fGif, &error);
		}
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	TranslatorResult SkipExtension(int code, GifByteType* block);
	TranslatorResult ReadFrame(PixelSink& sink);
	void WriteRow(PixelSink& sink, int frameRow, const GifByteType* indices);

	// A member, not a local of Init, because giflib keeps its address and reads through it again
	// during Decode.
	MemoryReader fReader{nullptr, 0};
	GifFileType* fGif = nullptr;
	int fTransparent = kNoTransparency;
	int fLeft = 0, fTop = 0, fFrameWidth = 0, fFrameHeight = 0;
	// Not owned: points into fGif's colour maps or at the static default table.
	const ColorMapObject* fColors = nullptr;
};

TranslatorResult GifDecoder::SkipExtension(int code, GifByteType* block)
{
	// block is null for an extension without data. Otherwise its first byte is the length and the
	// data follows.
	if (code == GRAPHICS_EXT_FUNC_CODE && block) {
		GraphicsControlBlock gcb;
		if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
			fTransparent = gcb.TransparentColor;
	}
	// The remaining sub-blocks are read even when unused, as the next record starts only after
	// them; giflib sets block to null at the end.
	while (block) {
		if (DGifGetExtensionNext(fGif, &block) != GIF_OK)
			return TranslatorResult::kBroken;
	}
	return TranslatorResult::kOk;
}

TranslatorResult GifDecoder::Init(const uint8* data, size_t length)
{
	fReader = MemoryReader{data, length};
	int error;
	fGif = DGifOpen(&fReader, read_memory, &error);
	if (fGif == nullptr)
		return TranslatorResult::kBroken;
	// Records up to the first image: extensions carry its transparency.
	for (;;) {
		GifRecordType type;
		// Reaching the trailer here means the file holds no image at all.
		if (DGifGetRecordType(fGif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE)
			return TranslatorResult::kBroken;
		if (type == IMAGE_DESC_RECORD_TYPE)
			break;
		if (type == EXTENSION_RECORD_TYPE) {
			int code;
			GifByteType* block;
			if (DGifGetExtension(fGif, &code, &block) != GIF_OK
				|| SkipExtension(code, block) != TranslatorResult::kOk)
				return TranslatorResult::kBroken;
		}
	}
	if (DGifGetImageDesc(fGif) != GIF_OK)
		return TranslatorResult::kBroken;
	const GifImageDesc& frame = fGif->Image;
	// The frame's own table wins over the global one.
	fColors = frame.ColorMap ? frame.ColorMap : fGif->SColorMap ? fGif->SColorMap : &default_colours();
	if (frame.Width <= 0 || frame.Height <= 0)
		return TranslatorResult::kBroken;
	fLeft = frame.Left;
	fTop = frame.Top;
	fFrameWidth = frame.Width;
	fFrameHeight = frame.Height;
	// A file whose logical screen is empty is shown at the size of its first frame.
	fHeader.width = fGif->SWidth > 0 ? fGif->SWidth : fLeft + fFrameWidth;
	fHeader.height = fGif->SHeight > 0 ? fGif->SHeight : fTop + fFrameHeight;
	// A frame larger than the screen also covers it, as WriteRow clips the excess. One that starts
	// at column 1 leaves column 0 transparent, so the picture has alpha even without a transparent
	// index.
	bool covers = fLeft == 0 && fTop == 0 && fFrameWidth >= fHeader.width
		&& fFrameHeight >= fHeader.height;
	fHeader.hasAlpha = fTransparent != kNoTransparency || !covers;
	return TranslatorResult::kOk;
}

void GifDecoder::WriteRow(PixelSink& sink, int frameRow, const GifByteType* indices)
{
	int y = fTop + frameRow;
	// Rows off the screen are dropped here, after ReadFrame has already taken them from the
	// stream.
	if (y < 0 || y >= fHeader.height)
		return;
	uint8* out = sink.Row(y);
	// Clips to the screen: with width 100, left 90 and a frame 20 wide, x runs from 90 to 99 and
	// reads indices 0 to 9.
	int xEnd = std::min(fHeader.width, fLeft + fFrameWidth);
	for (int x = std::max(0, fLeft); x < xEnd; x++) {
		int index = indices[x - fLeft];
		uint8* p = out + 4 * x;
		if (index == fTransparent) {
			memset(p, 0, 4);
		} else if (index < fColors->ColorCount) {
			const GifColorType& c = fColors->Colors[index];
			p[0] = c.Blue;
			p[1] = c.Green;
			p[2] = c.Red;
			p[3] = 255;
		} else {  // an index past the palette shows as black
			p[0] = p[1] = p[2] = 0;
			p[3] = 255;
		}
	}
}

TranslatorResult GifDecoder::ReadFrame(PixelSink& sink)
{
	std::vector<GifByteType> line(static_cast<size_t>(fFrameWidth));
	auto read_row = [&](int row) {
		// Rows come out of the compressed stream strictly in order, so each is decoded in turn,
		// visible or not.
		if (DGifGetLine(fGif, line.data(), fFrameWidth) != GIF_OK)
			return false;
		WriteRow(sink, row, line.data());
		return true;
	};
	if (fGif->Image.Interlace) {
		for (int pass = 0; pass < 4; pass++) {
			for (int row = kPassStart[pass]; row < fFrameHeight; row += kPassStep[pass]) {
				if (!read_row(row))
					return TranslatorResult::kBroken;
			}
		}
	} else {
		for (int row = 0; row < fFrameHeight; row++) {
			if (!read_row(row))
				return TranslatorResult::kBroken;
		}
	}
	return TranslatorResult::kOk;
}

TranslatorResult GifDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, 1);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	// What the first frame does not cover stays transparent.
	for (int32 y = 0; y < fHeader.height; y++)
		memset(sink.Row(y), 0, size_t(fHeader.width) * 4);
	TranslatorResult result = ReadFrame(sink);
	if (result == TranslatorResult::kOk)
		sink.Finish();
	return result;
}

}  // namespace

bool LooksLikeGif(const uint8* bytes, size_t length)
{
	// The length test comes first so that memcmp stays within the bytes held.
	return length >= 6 && (memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0);
}

std::unique_ptr<PictureDecoder> OpenGif(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<GifDecoder>(data, length, result);
}

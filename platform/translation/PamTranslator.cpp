// Portable arbitrary maps (P7): grey, grey with alpha, RGB and RGB with alpha, 8 or 16 bits a
// sample. The older PNM kinds (P1 to P6) go through GdkPixbuf.
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/Bitmap.h"
#include "translation/Formats.h"
#include "translation/PixelSink.h"

namespace {

constexpr int64 kMaxValue = 65535;
// A header longer than this is not a header.
constexpr size_t kMaxHeader = 4096;

// Init parses the header and proves that all samples are present; Decode relies on that and reads
// without bounds checks. The bytes stay the caller's and must outlive the decoder.
class PamDecoder : public PictureDecoder {
public:
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	bool ReadLine(size_t* at, std::string* line) const;
	uint32 Sample(const uint8* p) const
	{
		uint32 v = fWide ? uint32(p[0] << 8 | p[1]) : p[0];
		// Scales to 0..255 with rounding: with fMax 100, a sample of 50 gives (12750 + 50) / 100 =
		// 128. Clamping to fMax first keeps a stray larger sample from passing 255.
		return (std::min<uint32>(v, uint32(fMax)) * 255 + uint32(fMax) / 2) / uint32(fMax);
	}

	const uint8* fData = nullptr;
	size_t fLength = 0;
	size_t fPixels = 0;  // where the samples start
	int fDepth = 0;
	int64 fMax = 0;
	bool fWide = false;
};

// Leaves *at just past the newline. Returns false when the data or the header limit ends before a
// newline does, which also stops Init's loop on a header without ENDHDR.
bool PamDecoder::ReadLine(size_t* at, std::string* line) const
{
	line->clear();
	while (*at < fLength && *at < kMaxHeader) {
		char c = char(fData[(*at)++]);
		if (c == '\n')
			return true;
		*line += c;
	}
	return false;
}

TranslatorResult PamDecoder::Init(const uint8* data, size_t length)
{
	fData = data;
	fLength = length;
	size_t at = 3;  // after "P7\n"
	int64 width = 0, height = 0;
	std::string line;
	for (;;) {
		if (!ReadLine(&at, &line))
			return TranslatorResult::kBroken;
		if (line == "ENDHDR")
			break;
		char key[16] = {};
		long long value = 0;
		// The width of 15 leaves room for the terminating zero in key. "TUPLTYPE RGB" yields only
		// one field, so it is skipped.
		if (line.empty() || line[0] == '#' || sscanf(line.c_str(), "%15s %lld", key, &value) != 2)
			continue;  // comments and the tuple type, which the depth already tells
		if (strcmp(key, "WIDTH") == 0)
			width = value;
		else if (strcmp(key, "HEIGHT") == 0)
			height = value;
		else if (strcmp(key, "DEPTH") == 0)
			fDepth = int(value);
		else if (strcmp(key, "MAXVAL") == 0)
			fMax = value;
	}
	// A key the header never gave is still 0 and fails here.
	if (width <= 0 || height <= 0 || fDepth < 1 || fDepth > 4 || fMax < 1 || fMax > kMaxValue)
		return TranslatorResult::kBroken;
	if (width > BBitmap::kMaxSide || height > BBitmap::kMaxSide)
		return TranslatorResult::kCannotRead;
	fWide = fMax > 255;
	fPixels = at;
	// The side limits above bound this product: 640 by 480 RGB at 16 bits needs 640 * 480 * 3 * 2
	// = 1843200 bytes. Extra bytes after the samples are accepted.
	size_t need = size_t(width) * size_t(height) * size_t(fDepth) * (fWide ? 2 : 1);
	if (fLength - fPixels < need)
		return TranslatorResult::kBroken;
	fHeader.width = int32(width);
	fHeader.height = int32(height);
	fHeader.hasAlpha = fDepth == 2 || fDepth == 4;
	return TranslatorResult::kOk;
}

TranslatorResult PamDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, 1);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	size_t step = fWide ? 2 : 1;
	const uint8* in = fData + fPixels;
	bool grey = fDepth <= 2;
	for (int32 y = 0; y < fHeader.height; y++) {
		uint8* out = sink.Row(y);
		for (int32 x = 0; x < fHeader.width; x++, out += 4) {
			uint8 r = uint8(Sample(in));
			uint8 g = grey ? r : uint8(Sample(in + step));
			uint8 b = grey ? r : uint8(Sample(in + 2 * step));
			in += (grey ? 1 : 3) * step;
			out[0] = b;
			out[1] = g;
			out[2] = r;
			// The step above has moved past the colour samples, so in now points at alpha when
			// there is one.
			out[3] = fHeader.hasAlpha ? uint8(Sample(in)) : 255;
			if (fHeader.hasAlpha)
				in += step;
		}
	}
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

bool LooksLikePam(const uint8* bytes, size_t length)
{
	return length >= 3 && bytes[0] == 'P' && bytes[1] == '7' && bytes[2] == '\n';
}

std::unique_ptr<PictureDecoder> OpenPam(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PamDecoder>(data, length, result);
}

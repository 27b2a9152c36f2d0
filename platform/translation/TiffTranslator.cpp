// TIFF through libtiff: the first page, in every layout libtiff's RGBA reader handles, with its
// Orientation tag, ICC profile and alpha.
// Our own fixed-width names come from SupportDefs.h; libtiff's old ones stay out.
#define TIFF_DISABLE_DEPRECATED
#include <tiffio.h>

#include <cstring>
#include <mutex>

#include "graphics/Bitmap.h"
#include "translation/ColorProfile.h"
#include "translation/Formats.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"
#include "translation/Sniffs.h"
#include "translation/TiffSamples.h"

namespace {

// No single allocation of libtiff's may exceed this: strips and tiles of honest files are far
// smaller, while a forged strip size would otherwise allocate what it claims.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(256) << 20;

struct MemoryFile {
	const uint8* data;
	toff_t length;
	toff_t position = 0;
};

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size)
{
	auto* file = static_cast<MemoryFile*>(handle);
	if (size <= 0 || file->position >= file->length)
		return 0;
	toff_t n = std::min<toff_t>(toff_t(size), file->length - file->position);
	memcpy(buffer, file->data + file->position, size_t(n));
	file->position += n;
	return tmsize_t(n);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t)
{
	return -1;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence)
{
	auto* file = static_cast<MemoryFile*>(handle);
	toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->length : 0;
	file->position = base + offset;
	return file->position;
}

int close_proc(thandle_t)
{
	return 0;
}

toff_t size_proc(thandle_t handle)
{
	return static_cast<MemoryFile*>(handle)->length;
}

int map_proc(thandle_t handle, void** base, toff_t* size)
{
	auto* file = static_cast<MemoryFile*>(handle);
	*base = const_cast<uint8*>(file->data);
	*size = file->length;
	return 1;
}

void unmap_proc(thandle_t, void*, toff_t)
{
}

int quiet_handler(TIFF*, void*, const char*, const char*, va_list)
{
	return 1;  // handled: nothing reaches the process-wide handlers
}

void quiet_process_handlers()
{
	static std::once_flag once;
	std::call_once(once, [] {
		TIFFSetErrorHandler(nullptr);
		TIFFSetWarningHandler(nullptr);
	});
}


class TiffDecoder : public PictureDecoder {
public:
	~TiffDecoder() override
	{
		if (fTiff)
			TIFFClose(fTiff);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	void ConvertProfile(PixelSink& sink);

	MemoryFile fFile{nullptr, 0};
	TIFF* fTiff = nullptr;
	uint16 fTagOrientation = ORIENTATION_TOPLEFT;
	bool fUseSamples = false;  // a layout the RGBA reader refuses, read sample by sample
	TiffLayout fLayout;
};

TranslatorResult TiffDecoder::Init(const uint8* data, size_t length)
{
	fFile = MemoryFile{data, toff_t(length)};
	quiet_process_handlers();
	TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
	if (options == nullptr)
		return TranslatorResult::kCannotRead;
	TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
	TIFFOpenOptionsSetErrorHandlerExtR(options, quiet_handler, nullptr);
	TIFFOpenOptionsSetWarningHandlerExtR(options, quiet_handler, nullptr);
	fTiff = TIFFClientOpenExt("picture", "r", &fFile, read_proc, write_proc, seek_proc, close_proc,
		size_proc, map_proc, unmap_proc, options);
	TIFFOpenOptionsFree(options);
	if (fTiff == nullptr)
		return TranslatorResult::kBroken;
	uint32 width = 0, height = 0;
	if (!TIFFGetField(fTiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(fTiff, TIFFTAG_IMAGELENGTH, &height))
		return TranslatorResult::kBroken;
	if (width > uint32(BBitmap::kMaxSide) || height > uint32(BBitmap::kMaxSide))
		return TranslatorResult::kCannotRead;
	char message[1024];
	fUseSamples = !TIFFRGBAImageOK(fTiff, message);
	if (fUseSamples && !fLayout.Read(fTiff))
		return TranslatorResult::kCannotRead;
	fHeader.width = int32(width);
	fHeader.height = int32(height);
	uint16 extraCount = 0;
	uint16* extraTypes = nullptr;
	fHeader.hasAlpha = TIFFGetField(fTiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0;
	if (TIFFGetField(fTiff, TIFFTAG_ORIENTATION, &fTagOrientation) && fTagOrientation >= 1
		&& fTagOrientation <= 8)
		fHeader.orientation = fTagOrientation;
	else
		fTagOrientation = ORIENTATION_TOPLEFT;
	return TranslatorResult::kOk;
}

TranslatorResult TiffDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, fHeader.orientation);
	if (sink.InitCheck() != B_OK || sink.Stride() != size_t(fHeader.width) * 4)
		return TranslatorResult::kCannotRead;
	// Asking for the file's own orientation gives the rows as stored; the sink turns them.
	// Strips that fail to decode are passed over: what decoded is shown. Layouts the RGBA
	// reader passes as fine but then has no routine for are read sample by sample.
	if (!fUseSamples
		&& !TIFFReadRGBAImageOriented(fTiff, uint32(fHeader.width), uint32(fHeader.height),
			reinterpret_cast<uint32*>(sink.Pixels()), fTagOrientation, 0)) {
		if (!fLayout.Read(fTiff))
			return TranslatorResult::kBroken;
		fUseSamples = true;
	}
	if (fUseSamples) {
		TranslatorResult result = ReadTiffSamples(fTiff, fLayout, fHeader.width, fHeader.height, sink);
		if (result != TranslatorResult::kOk)
			return result;
		ConvertProfile(sink);
		sink.Finish();
		return TranslatorResult::kOk;
	}
	for (int32 y = 0; y < fHeader.height; y++) {
		uint8* row = sink.Row(y);
		if (fHeader.hasAlpha) {
			SwapRedBlue(row, size_t(fHeader.width));
			Unpremultiply(row, size_t(fHeader.width));
		} else {
			SwapRedBlueOpaque(row, size_t(fHeader.width));
		}
	}
	ConvertProfile(sink);
	sink.Finish();
	return TranslatorResult::kOk;
}

void TiffDecoder::ConvertProfile(PixelSink& sink)
{
	uint32 iccLength = 0;
	void* icc = nullptr;
	if (TIFFGetField(fTiff, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc) {
		ConvertToSRGB(static_cast<const uint8*>(icc), iccLength, sink.Pixels(), fHeader.width,
			fHeader.height, sink.Stride());
	}
}

}  // namespace

std::unique_ptr<PictureDecoder> OpenTiff(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<TiffDecoder>(data, length, result);
}

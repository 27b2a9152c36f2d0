// JPEG through libjpeg-turbo: baseline, progressive, arithmetic, grey, CMYK and YCCK, with EXIF
// orientation and ICC profiles. A file the library decoded with warnings (a truncated or
// damaged scan) is shown as far as it decoded.
#include <turbojpeg.h>

#include "graphics/Bitmap.h"
#include "translation/ColorProfile.h"
#include "translation/Formats.h"
#include "translation/JpegBands.h"
#include "translation/JpegMarkers.h"
#include "translation/PixelSink.h"

namespace {

// Progressive files with thousands of scans are a known way to make a decoder spin; the
// library's scan limit (500) refuses them.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;
constexpr int kSupportedPrecision = 8;

class JpegDecoder : public PictureDecoder {
public:
	~JpegDecoder() override
	{
		if (fHandle)
			tjDestroy(fHandle);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	// Warnings mean the library decoded what it could of a damaged file: that is shown.
	bool Succeeded(int status) const
	{
		return status == 0 || tjGetErrorCode(fHandle) == TJERR_WARNING;
	}
	TranslatorResult DecodeCmyk(PixelSink& sink);

	const uint8* fData = nullptr;
	size_t fLength = 0;
	tjhandle fHandle = nullptr;
	int fColorspace = TJCS_YCbCr;
	JpegMarkers fMarkers;
};

TranslatorResult JpegDecoder::Init(const uint8* data, size_t length)
{
	fData = data;
	fLength = length;
	if (!ReadJpegMarkers(fData, fLength, &fMarkers))
		return TranslatorResult::kBroken;
	if (fMarkers.precision != kSupportedPrecision || fMarkers.lossless)
		return TranslatorResult::kCannotRead;
	fHandle = tjInitDecompress();
	if (fHandle == nullptr)
		return TranslatorResult::kCannotRead;
	int width, height, subsampling, colorspace;
	if (tjDecompressHeader3(fHandle, fData, (unsigned long)fLength, &width, &height, &subsampling,
			&colorspace) != 0)
		return TranslatorResult::kBroken;
	fColorspace = colorspace;
	fHeader.width = width;
	fHeader.height = height;
	fHeader.orientation = fMarkers.orientation;
	return TranslatorResult::kOk;
}

TranslatorResult JpegDecoder::DecodeCmyk(PixelSink& sink)
{
	// The library gives CMYK as it is stored; the conversion to colour writes the sink.
	size_t stride = size_t(fHeader.width) * 4;
	std::unique_ptr<uint8[]> cmyk(new (std::nothrow) uint8[stride * size_t(fHeader.height)]);
	if (!cmyk)
		return TranslatorResult::kCannotRead;
	int status = tjDecompress2(fHandle, fData, (unsigned long)fLength, cmyk.get(), fHeader.width,
		int(stride), fHeader.height, TJPF_CMYK, kDecodeFlags);
	if (!Succeeded(status))
		return TranslatorResult::kBroken;
	ConvertCmykToBgra(fMarkers.icc.data(), fMarkers.icc.size(), fMarkers.adobe, cmyk.get(), stride,
		sink.Pixels(), sink.Stride(), fHeader.width, fHeader.height);
	return TranslatorResult::kOk;
}

TranslatorResult JpegDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, fHeader.orientation);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	if (fColorspace == TJCS_CMYK || fColorspace == TJCS_YCCK) {
		TranslatorResult result = DecodeCmyk(sink);
		if (result != TranslatorResult::kOk)
			return result;
	} else {
		// Large sequential files are shared out among threads; anything else, and anything the
		// bands found damaged, is decoded whole.
		if (!DecodeJpegInBands(fData, fLength, sink.Pixels(), sink.Stride(), fHeader.width,
				fHeader.height)) {
			int status = tjDecompress2(fHandle, fData, (unsigned long)fLength, sink.Pixels(),
				fHeader.width, int(sink.Stride()), fHeader.height, TJPF_BGRA, kDecodeFlags);
			if (!Succeeded(status))
				return TranslatorResult::kBroken;
		}
		ConvertToSRGB(fMarkers.icc.data(), fMarkers.icc.size(), sink.Pixels(), fHeader.width,
			fHeader.height, sink.Stride());
	}
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

bool LooksLikeJpeg(const uint8* bytes, size_t length)
{
	return length >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

std::unique_ptr<PictureDecoder> OpenJpeg(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<JpegDecoder>(data, length, result);
}

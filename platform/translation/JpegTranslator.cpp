// JPEG through libjpeg-turbo: baseline, progressive, arithmetic, grey, CMYK and YCCK, with EXIF
// orientation and ICC profiles. A file the library decoded with warnings (a truncated or
// damaged scan) is shown as far as it decoded. Files TurboJPEG refuses go to libjpeg's own API
// before they are called broken (JpegLibjpeg.h).
#include <turbojpeg.h>

#include "graphics/Bitmap.h"
#include "translation/ColorProfile.h"
#include "translation/Formats.h"
#include "translation/JpegBands.h"
#include "translation/JpegLibjpeg.h"
#include "translation/JpegMarkers.h"
#include "translation/PixelSink.h"

namespace {

// Progressive files with thousands of scans are a known way to make a decoder spin; the
// library's scan limit (500) refuses them.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;
constexpr int kSupportedPrecision = 8;
// How far after the start of image the first marker may be looked for.
constexpr size_t kMaxStrayBytes = 16;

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
	bool fLibjpeg = false;  // TurboJPEG refused the header: libjpeg's API reads the file
	JpegLibjpegHeader fLibjpegHeader;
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
			&colorspace) != 0) {
		if (!ReadJpegHeaderWithLibjpeg(fData, fLength, &fLibjpegHeader))
			return TranslatorResult::kBroken;
		fLibjpeg = true;
		width = fLibjpegHeader.width;
		height = fLibjpegHeader.height;
		colorspace = fLibjpegHeader.cmyk ? TJCS_CMYK : TJCS_YCbCr;
	}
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
	bool decoded = !fLibjpeg
		&& Succeeded(tjDecompress2(fHandle, fData, (unsigned long)fLength, cmyk.get(), fHeader.width,
			int(stride), fHeader.height, TJPF_CMYK, kDecodeFlags));
	if (!decoded) {
		JpegLibjpegHeader header{fHeader.width, fHeader.height, true};
		if (!DecodeJpegWithLibjpeg(fData, fLength, header, cmyk.get(), stride))
			return TranslatorResult::kBroken;
	}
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
		bool decoded = !fLibjpeg
			&& (DecodeJpegInBands(fData, fLength, sink.Pixels(), sink.Stride(), fHeader.width,
					fHeader.height)
				|| Succeeded(tjDecompress2(fHandle, fData, (unsigned long)fLength, sink.Pixels(),
					fHeader.width, int(sink.Stride()), fHeader.height, TJPF_BGRA, kDecodeFlags)));
		// What TurboJPEG fails on, libjpeg's own API may still read whole.
		JpegLibjpegHeader header{fHeader.width, fHeader.height, false};
		if (!decoded && !DecodeJpegWithLibjpeg(fData, fLength, header, sink.Pixels(), sink.Stride()))
			return TranslatorResult::kBroken;
		ConvertToSRGB(fMarkers.icc.data(), fMarkers.icc.size(), sink.Pixels(), fHeader.width,
			fHeader.height, sink.Stride());
	}
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

bool LooksLikeJpeg(const uint8* bytes, size_t length)
{
	if (length < 3 || bytes[0] != 0xff || bytes[1] != 0xd8)
		return false;
	if (bytes[2] == 0xff)
		return true;
	// A few stray bytes after the start of image, which libjpeg passes over, then a marker that
	// may open a file: an APPn, DQT, DHT, a frame header or a comment.
	for (size_t at = 3; at + 1 < length && at < kMaxStrayBytes; at++) {
		if (bytes[at] != 0xff)
			continue;
		uint8 m = bytes[at + 1];
		return (m >= 0xe0 && m <= 0xef) || m == 0xdb || m == 0xc4 || m == 0xfe || (m >= 0xc0 && m <= 0xcf);
	}
	return false;
}

std::unique_ptr<PictureDecoder> OpenJpeg(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<JpegDecoder>(data, length, result);
}

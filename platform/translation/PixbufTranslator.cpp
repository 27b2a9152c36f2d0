// The long tail of raster formats through GdkPixbuf's loaders: ICO and CUR, TGA, PNM, XPM,
// XBM, ICNS and ANI. Each format has its own sniff and asks for its loader by name, so a file
// never reaches a loader other than the one its content names.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>

#include "graphics/Bitmap.h"
#include "translation/Formats.h"
#include "translation/GLibQuiet.h"
#include "translation/PixelSink.h"
#include "translation/PnmSize.h"

namespace {

// Bytes handed to the loader at a time while looking for the header.
constexpr size_t kWriteChunk = 64 * 1024;

class PixbufDecoder : public PictureDecoder {
public:
	// loaderName is GdkPixbuf's name for the loader of the format.
	explicit PixbufDecoder(const char* loaderName) : fLoaderName(loaderName) {}
	~PixbufDecoder() override;
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	static void SizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer self);
	bool Write(size_t length);
	bool Close();
	void CopyPixels(GdkPixbuf* pixbuf, PixelSink& sink) const;

	const char* fLoaderName;
	const uint8* fData = nullptr;
	size_t fLength = 0;
	size_t fWritten = 0;
	GdkPixbufLoader* fLoader = nullptr;
	bool fClosed = false;
	bool fTooLarge = false;
};

PixbufDecoder::~PixbufDecoder()
{
	if (fLoader == nullptr)
		return;
	Close();
	g_object_unref(fLoader);
}

void PixbufDecoder::SizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer self)
{
	// Told the size before the loader allocates: a picture too large is stopped here, as
	// loaders give up when asked for a size of zero.
	if (width <= 0 || height <= 0 || width > BBitmap::kMaxSide || height > BBitmap::kMaxSide
		|| int64(width) * int64(height) > BBitmap::kMaxPixels) {
		static_cast<PixbufDecoder*>(self)->fTooLarge = true;
		gdk_pixbuf_loader_set_size(loader, 0, 0);
	}
}

bool PixbufDecoder::Write(size_t length)
{
	GError* error = nullptr;
	bool ok = gdk_pixbuf_loader_write(fLoader, fData + fWritten, length, &error);
	if (error)
		g_error_free(error);
	fWritten += length;
	return ok && !fTooLarge;
}

bool PixbufDecoder::Close()
{
	if (fClosed)
		return true;
	fClosed = true;
	GError* error = nullptr;
	bool ok = gdk_pixbuf_loader_close(fLoader, &error);
	if (error)
		g_error_free(error);
	return ok && !fTooLarge;
}

TranslatorResult PixbufDecoder::Init(const uint8* data, size_t length)
{
	fData = data;
	fLength = length;
	QuietGLibLibraries();
	GError* error = nullptr;
	fLoader = gdk_pixbuf_loader_new_with_type(fLoaderName, &error);
	if (error)
		g_error_free(error);
	if (fLoader == nullptr)
		return TranslatorResult::kCannotRead;
	g_signal_connect(fLoader, "size-prepared", G_CALLBACK(SizePrepared), this);
	// Feed the loader until it has made its picture; loaders that decode only at the end get
	// the whole file.
	while (gdk_pixbuf_loader_get_pixbuf(fLoader) == nullptr && fWritten < fLength) {
		if (!Write(std::min(kWriteChunk, fLength - fWritten)))
			return fTooLarge ? TranslatorResult::kCannotRead : TranslatorResult::kBroken;
	}
	if (gdk_pixbuf_loader_get_pixbuf(fLoader) == nullptr && !Close())
		return fTooLarge ? TranslatorResult::kCannotRead : TranslatorResult::kBroken;
	GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(fLoader);
	if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8
		|| gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
		return TranslatorResult::kBroken;
	fHeader.width = gdk_pixbuf_get_width(pixbuf);
	fHeader.height = gdk_pixbuf_get_height(pixbuf);
	fHeader.hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
	return TranslatorResult::kOk;
}

void PixbufDecoder::CopyPixels(GdkPixbuf* pixbuf, PixelSink& sink) const
{
	const uint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
	size_t stride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
	int channels = gdk_pixbuf_get_n_channels(pixbuf);
	for (int32 y = 0; y < fHeader.height; y++) {
		const uint8* in = pixels + size_t(y) * stride;
		uint8* out = sink.Row(y);
		for (int32 x = 0; x < fHeader.width; x++, in += channels, out += 4) {
			out[0] = in[2];
			out[1] = in[1];
			out[2] = in[0];
			out[3] = fHeader.hasAlpha ? in[3] : 255;
		}
	}
}

TranslatorResult PixbufDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, 1);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	if (fWritten < fLength && !Write(fLength - fWritten))
		return TranslatorResult::kBroken;
	if (!Close())
		return TranslatorResult::kBroken;
	GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(fLoader);
	int channels = pixbuf ? gdk_pixbuf_get_n_channels(pixbuf) : 0;
	if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != fHeader.width
		|| gdk_pixbuf_get_height(pixbuf) != fHeader.height
		|| bool(gdk_pixbuf_get_has_alpha(pixbuf)) != fHeader.hasAlpha
		|| channels != (fHeader.hasAlpha ? 4 : 3))
		return TranslatorResult::kBroken;
	CopyPixels(pixbuf, sink);
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

std::unique_ptr<PictureDecoder> OpenPixbufIco(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PixbufDecoder>(data, length, result, "ico");
}

std::unique_ptr<PictureDecoder> OpenAni(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PixbufDecoder>(data, length, result, "ani");
}

std::unique_ptr<PictureDecoder> OpenIcns(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PixbufDecoder>(data, length, result, "icns");
}

std::unique_ptr<PictureDecoder> OpenPnm(const uint8* data, size_t length, TranslatorResult* result)
{
	// The loader allocates the picture its header promises before it reads a pixel.
	if (!pnm_size::HoldsItsSamples(data, length)) {
		*result = TranslatorResult::kBroken;
		return nullptr;
	}
	return OpenDecoder<PixbufDecoder>(data, length, result, "pnm");
}

std::unique_ptr<PictureDecoder> OpenXpm(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PixbufDecoder>(data, length, result, "xpm");
}

std::unique_ptr<PictureDecoder> OpenXbm(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PixbufDecoder>(data, length, result, "xbm");
}

std::unique_ptr<PictureDecoder> OpenTga(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<PixbufDecoder>(data, length, result, "tga");
}

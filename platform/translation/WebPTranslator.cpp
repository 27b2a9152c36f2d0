// WebP through libwebp: lossy, lossless, alpha, EXIF orientation and ICC; of an animation, the
// first frame on its canvas.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "graphics/Bitmap.h"
#include "support/BandPool.h"
#include "translation/ColorProfile.h"
#include "translation/ExifOrientation.h"
#include "translation/Formats.h"
#include "translation/PixelSink.h"

namespace {

// Init reads the container only, and Decode does the pixel work. The demuxer, fFrame and fIcc
// refer to the file's bytes without copying them, so those bytes must stay in place until the
// decoder is gone.
class WebPDecoder : public PictureDecoder {
public:
	~WebPDecoder() override
	{
		// The iterator goes before the demuxer it came from. After an Init that failed early, both
		// are still null or zeroed, which libwebp accepts.
		WebPDemuxReleaseIterator(&fFrame);
		WebPDemuxDelete(fDemux);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	WebPDemuxer* fDemux = nullptr;
	WebPIterator fFrame = {};
	WebPData fIcc = {};
};

TranslatorResult WebPDecoder::Init(const uint8* data, size_t length)
{
	WebPData whole = {data, length};
	fDemux = WebPDemux(&whole);
	// Frames count from 1; asking for 0 would give the last one.
	if (fDemux == nullptr || !WebPDemuxGetFrame(fDemux, 1, &fFrame))
		return TranslatorResult::kBroken;
	fHeader.width = int32(WebPDemuxGetI(fDemux, WEBP_FF_CANVAS_WIDTH));
	fHeader.height = int32(WebPDemuxGetI(fDemux, WEBP_FF_CANVAS_HEIGHT));
	// Decode writes the frame directly into canvas memory, so one reaching past an edge must be
	// stopped here.
	if (fFrame.x_offset < 0 || fFrame.y_offset < 0 || fFrame.width <= 0 || fFrame.height <= 0
		|| fFrame.x_offset + fFrame.width > fHeader.width
		|| fFrame.y_offset + fFrame.height > fHeader.height)
		return TranslatorResult::kBroken;
	// A 60x40 frame on a 100x100 canvas leaves pixels it never touches, so the picture needs alpha
	// even when the frame itself is opaque.
	bool covers = fFrame.width == fHeader.width && fFrame.height == fHeader.height;
	fHeader.hasAlpha = fFrame.has_alpha || !covers;
	uint32 flags = WebPDemuxGetI(fDemux, WEBP_FF_FORMAT_FLAGS);
	WebPChunkIterator chunk;
	if ((flags & EXIF_FLAG) && WebPDemuxGetChunk(fDemux, "EXIF", 1, &chunk)) {
		fHeader.orientation = ExifOrientation(chunk.chunk.bytes, chunk.chunk.size);
		WebPDemuxReleaseChunkIterator(&chunk);
	}
	if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(fDemux, "ICCP", 1, &chunk)) {
		fIcc = chunk.chunk;  // points into the file's bytes, which outlive the decoder
		WebPDemuxReleaseChunkIterator(&chunk);
	}
	return TranslatorResult::kOk;
}

TranslatorResult WebPDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, fHeader.orientation);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	// Clears the canvas to transparent for the parts outside the frame. Without alpha the frame
	// covers everything, so no clearing is needed.
	if (fHeader.hasAlpha) {
		for (int32 y = 0; y < fHeader.height; y++)
			memset(sink.Row(y), 0, size_t(fHeader.width) * 4);
	}
	WebPDecoderConfig config;
	if (!WebPInitDecoderConfig(&config))
		return TranslatorResult::kCannotRead;
	// The frame is decoded straight into its place on the canvas.
	config.output.colorspace = MODE_BGRA;
	// The pixels belong to the bitmap's sink, so WebPFreeDecBuffer below leaves them alone.
	config.output.is_external_memory = 1;
	config.output.width = fFrame.width;
	config.output.height = fFrame.height;
	// A frame at offset (10, 20) starts in row 20, 40 bytes in.
	config.output.u.RGBA.rgba = sink.Row(fFrame.y_offset) + size_t(fFrame.x_offset) * 4;
	config.output.u.RGBA.stride = int(sink.Stride());
	// The last row counts only up to its last pixel: with a stride of 400, a 60x40 frame needs 39
	// * 400 + 240 = 15840 bytes. Counting a full stride there could claim memory beyond the canvas
	// for a frame set in from the left.
	config.output.u.RGBA.size = sink.Stride() * size_t(fFrame.height - 1) + size_t(fFrame.width) * 4;
	// Lossy frames filter on a second thread of libwebp's own while the next rows decode; a
	// decode ahead of need keeps to one.
	config.options.use_threads = band_pool::Threads() > 1 ? 1 : 0;
	VP8StatusCode status = WebPDecode(fFrame.fragment.bytes, fFrame.fragment.size, &config);
	WebPFreeDecBuffer(&config.output);
	if (status != VP8_STATUS_OK)
		return TranslatorResult::kBroken;
	ConvertToSRGB(fIcc.bytes, fIcc.size, sink.Pixels(), fHeader.width, fHeader.height, sink.Stride());
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

bool LooksLikeWebP(const uint8* bytes, size_t length)
{
	// Bytes 4 to 7 hold the RIFF size and are not looked at. The length test comes first so that
	// short input is not read past its end.
	return length >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WEBP", 4) == 0;
}

std::unique_ptr<PictureDecoder> OpenWebP(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<WebPDecoder>(data, length, result);
}

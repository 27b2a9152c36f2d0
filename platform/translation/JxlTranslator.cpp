// JPEG XL through libjxl: the first frame, composited, oriented by the library, in sRGB.
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "translation/ColorProfile.h"
#include "translation/ExifOrientation.h"
#include "translation/Formats.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"

namespace {

// Four interleaved bytes a pixel in R, G, B, A order. The last 0 asks for no row padding, which is
// why Decode insists on a stride of exactly width times 4.
const JxlPixelFormat kFormat = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};

JxlColorEncoding srgb_encoding()
{
	JxlColorEncoding srgb = {};
	srgb.color_space = JXL_COLOR_SPACE_RGB;
	srgb.white_point = JXL_WHITE_POINT_D65;
	srgb.primaries = JXL_PRIMARIES_SRGB;
	srgb.transfer_function = JXL_TRANSFER_FUNCTION_SRGB;
	srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
	return srgb;
}

bool is_srgb(const JxlColorEncoding& e)
{
	return e.color_space == JXL_COLOR_SPACE_GRAY
		|| (e.color_space == JXL_COLOR_SPACE_RGB && e.white_point == JXL_WHITE_POINT_D65
			&& e.primaries == JXL_PRIMARIES_SRGB && e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB);
}

// One library decoder carries its position from Init to Decode: Init stops at the basic info and
// Decode resumes from there, so Init must succeed first. The library reads the caller's bytes in
// place, so they must outlive both calls.
class JxlPictureDecoder : public PictureDecoder {
public:
	~JxlPictureDecoder() override
	{
		// The decoder goes first because it still holds the runner's pointer. Either may be null
		// after an Init that failed early.
		if (fDecoder)
			JxlDecoderDestroy(fDecoder);
		if (fRunner)
			JxlThreadParallelRunnerDestroy(fRunner);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	void ReadColorProfile();

	JxlDecoder* fDecoder = nullptr;
	void* fRunner = nullptr;
	std::vector<uint8> fIcc;  // the pixels' profile when the library cannot give sRGB
};

TranslatorResult JxlPictureDecoder::Init(const uint8* data, size_t length)
{
	fDecoder = JxlDecoderCreate(nullptr);
	fRunner = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
	if (fDecoder == nullptr || fRunner == nullptr)
		return TranslatorResult::kCannotRead;
	// The runner and the event list must be set before the first JxlDecoderProcessInput.
	if (JxlDecoderSetParallelRunner(fDecoder, JxlThreadParallelRunner, fRunner) != JXL_DEC_SUCCESS
		|| JxlDecoderSubscribeEvents(fDecoder,
			   JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS
		|| JxlDecoderSetInput(fDecoder, data, length) != JXL_DEC_SUCCESS)
		return TranslatorResult::kCannotRead;
	JxlDecoderCloseInput(fDecoder);
	if (JxlDecoderProcessInput(fDecoder) != JXL_DEC_BASIC_INFO)
		return TranslatorResult::kBroken;
	JxlBasicInfo info;
	if (JxlDecoderGetBasicInfo(fDecoder, &info) != JXL_DEC_SUCCESS)
		return TranslatorResult::kBroken;
	// The library turns the picture itself: the header gives the size it will deliver.
	bool swap = OrientationSwapsAxes(int(info.orientation));
	fHeader.width = int32(swap ? info.ysize : info.xsize);
	fHeader.height = int32(swap ? info.xsize : info.ysize);
	// The raw unsigned sizes are tested, so one beyond the int32 range is refused here even though
	// the cast above made it negative. Both sides share one limit, so the swap makes no
	// difference.
	if (info.xsize > uint32(BBitmap::kMaxSide) || info.ysize > uint32(BBitmap::kMaxSide))
		return TranslatorResult::kCannotRead;
	fHeader.hasAlpha = info.alpha_bits > 0;
	return TranslatorResult::kOk;
}

// Leaves fIcc empty when the pixels come out as sRGB or no profile can be had, and filled when
// they need converting.
void JxlPictureDecoder::ReadColorProfile()
{
	JxlColorEncoding srgb = srgb_encoding();
	JxlDecoderSetPreferredColorProfile(fDecoder, &srgb);  // honoured for XYB pictures only
	JxlColorEncoding encoding;
	// Asked after the preference is set, so the answer describes the pixels as they will be
	// delivered, not as the file stored them.
	if (JxlDecoderGetColorAsEncodedProfile(fDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding)
			== JXL_DEC_SUCCESS
		&& is_srgb(encoding))
		return;
	size_t size = 0;
	if (JxlDecoderGetICCProfileSize(fDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size)
			!= JXL_DEC_SUCCESS
		|| size == 0)
		return;
	fIcc.resize(size);
	if (JxlDecoderGetColorAsICCProfile(fDecoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, fIcc.data(),
			size) != JXL_DEC_SUCCESS)
		fIcc.clear();
}

TranslatorResult JxlPictureDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, 1);
	if (sink.InitCheck() != B_OK || sink.Stride() != size_t(fHeader.width) * 4)
		return TranslatorResult::kCannotRead;
	size_t bufferSize = sink.Stride() * size_t(fHeader.height);
	for (;;) {
		// Each pass runs the library to its next event: the colour encoding, then the request for
		// a buffer, then the finished frame. An error or a request for more input ends as kBroken,
		// since Init supplied the whole file.
		JxlDecoderStatus status = JxlDecoderProcessInput(fDecoder);
		if (status == JXL_DEC_COLOR_ENCODING) {
			ReadColorProfile();
		} else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
			size_t needed = 0;
			// The library's own size must equal the sink's before it may write: 100 by 50 pixels
			// need 100 * 4 * 50 = 20000 bytes on both sides.
			if (JxlDecoderImageOutBufferSize(fDecoder, &kFormat, &needed) != JXL_DEC_SUCCESS
				|| needed != bufferSize
				|| JxlDecoderSetImageOutBuffer(fDecoder, &kFormat, sink.Pixels(), bufferSize)
					!= JXL_DEC_SUCCESS)
				return TranslatorResult::kBroken;
		} else if (status == JXL_DEC_FULL_IMAGE || status == JXL_DEC_SUCCESS) {
			break;  // the first frame is all a still viewer shows
		} else {
			return TranslatorResult::kBroken;
		}
	}
	for (int32 y = 0; y < fHeader.height; y++) {
		if (fHeader.hasAlpha)
			SwapRedBlue(sink.Row(y), size_t(fHeader.width));
		else
			SwapRedBlueOpaque(sink.Row(y), size_t(fHeader.width));
	}
	ConvertToSRGB(fIcc.data(), fIcc.size(), sink.Pixels(), fHeader.width, fHeader.height, sink.Stride());
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

std::unique_ptr<PictureDecoder> OpenJxl(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<JxlPictureDecoder>(data, length, result);
}

#include "translation/HeifCodecs.h"

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "support/BandPool.h"
#include "translation/HeifColour.h"

namespace heif_codecs {

namespace {

// Above libheif's own decoders (100 for libde265, 150 for dav1d).
constexpr int kPriority = 200;
// The largest frame dav1d is let make: the kit's own pixel limit (checked again on the result).
constexpr unsigned kMostFramePixels = 1u << 28;

// The threads a decoder made on this thread may use; 0 outside a ThreadsOnThisThread.
thread_local int32 tThreads = 0;

// Whether a decoder on this thread hands libheif R, G, B planes, and the file's own colour
// description (which libheif would take over the codec's) where it has one.
thread_local bool tConvert = false;
thread_local bool tFileDescribes = false;
thread_local heif_colour::Description tFileDescription;

// The rows this thread's decoders write their first picture into, if any.
thread_local DirectOnThisThread* tDirect = nullptr;

int32 threads_for_new_decoder()
{
	return std::max<int32>(1, tThreads);
}

const heif_error kFine = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

heif_error failure(heif_suberror_code code = heif_suberror_Unspecified)
{
	return {heif_error_Decoder_plugin_error, code, "The picture's data does not decode"};
}

// Copies rows of a decoded plane into a libheif picture's plane, in bands where the caller may.
void copy_plane(uint8* to, int toStride, const uint8* from, int fromStride, size_t rowBytes,
	int32 rows)
{
	band_pool::Run(rows, 64, [&](int32 begin, int32 end) {
		for (int32 y = begin; y < end; y++)
			memcpy(to + size_t(y) * size_t(toStride), from + size_t(y) * size_t(fromStride), rowBytes);
	});
}

// A decoder's colour description, as libheif's own decoders hand it on: a value libheif does not
// know leaves the default in place.
void set_colours(heif_image* image, int primaries, int transfer, int matrix, bool fullRange)
{
	heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
	if (nclx == nullptr)
		return;
	(void)heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(primaries));
	(void)heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(transfer));
	(void)heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(matrix));
	nclx->full_range_flag = fullRange ? 1 : 0;
	(void)heif_image_set_nclx_color_profile(image, nclx);
	heif_nclx_color_profile_free(nclx);
}

// Makes a libheif picture of `planes` planes (1: grey; 3: Y, Cb, Cr) and fills each with
// plane(index, &data, &stride, &width, &height). False (and nothing made) when a plane is wrong.
template <class PlaneOf>
bool make_image(int width, int height, heif_chroma chroma, int bits, int planes,
	PlaneOf planeOf, heif_image** out)
{
	if (width <= 0 || height <= 0 || bits < 1 || bits > 16)
		return false;
	heif_image* image = nullptr;
	heif_colorspace space = planes == 1 ? heif_colorspace_monochrome : heif_colorspace_YCbCr;
	if (heif_image_create(width, height, space, chroma, &image).code != heif_error_Ok)
		return false;
	static const heif_channel kChannels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
	for (int c = 0; c < planes; c++) {
		const uint8* data = nullptr;
		int stride = 0, w = 0, h = 0;
		if (!planeOf(c, &data, &stride, &w, &h) || data == nullptr || w <= 0 || h <= 0
			|| heif_image_add_plane(image, kChannels[c], w, h, bits).code != heif_error_Ok) {
			heif_image_release(image);
			return false;
		}
		int toStride = 0;
		uint8* to = heif_image_get_plane(image, kChannels[c], &toStride);
		if (to == nullptr) {
			heif_image_release(image);
			return false;
		}
		copy_plane(to, toStride, data, stride, size_t(w) * size_t((bits + 7) / 8), h);
	}
	*out = image;
	return true;
}

// Where this thread's decoders convert (ColourOnThisThread) and the description is one the
// conversion knows: makes a libheif picture of 8-bit R, G, B planes from the codec's YCbCr
// ones, so that libheif converts nothing. The file's description, where it has one, goes
// before the codec's, as libheif's own conversion takes it. False (nothing made) otherwise.
bool make_rgb_image(int width, int height, const heif_colour::YccPlanes& ycc,
	const heif_colour::Description& stream, heif_image** out)
{
	heif_colour::Description description = tFileDescribes ? tFileDescription : stream;
	if (!tConvert || !heif_colour::KnowsMatrix(description.matrix) || width <= 0 || height <= 0
		|| ycc.y == nullptr || ycc.cb == nullptr || ycc.cr == nullptr)
		return false;
	heif_image* image = nullptr;
	if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &image).code != heif_error_Ok)
		return false;
	static const heif_channel kChannels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
	uint8* planes[3] = {};
	int strides[3] = {};
	for (int c = 0; c < 3; c++) {
		if (heif_image_add_plane(image, kChannels[c], width, height, 8).code != heif_error_Ok
			|| (planes[c] = heif_image_get_plane(image, kChannels[c], &strides[c])) == nullptr
			|| strides[c] != strides[0]) {
			heif_image_release(image);
			return false;
		}
	}
	heif_colour::YccToRgb(ycc, description, width, height, planes[0], planes[1], planes[2], strides[0]);
	*out = image;
	return true;
}

}  // namespace

struct DirectAccess {
	// Where this thread's decoders write their first picture into the rows (DirectOnThisThread):
	// converts it there and makes *out R, G, B planes of its size that nobody writes (their
	// pages are never touched, so they hold no memory). False (nothing made) otherwise.
	static bool Write(int width, int height, const heif_colour::YccPlanes& ycc,
		const heif_colour::Description& stream, heif_image** out)
	{
		DirectOnThisThread* direct = tDirect;
		heif_colour::Description description = tFileDescribes ? tFileDescription : stream;
		if (direct == nullptr || direct->fPictures != 1 || !tConvert
			|| !heif_colour::KnowsMatrix(description.matrix) || width != direct->fWidth
			|| height != direct->fHeight || ycc.y == nullptr || ycc.cb == nullptr || ycc.cr == nullptr)
			return false;
		heif_image* image = nullptr;
		if (heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &image).code != heif_error_Ok)
			return false;
		for (heif_channel channel : {heif_channel_R, heif_channel_G, heif_channel_B})
			if (heif_image_add_plane(image, channel, 1, 1, 8).code != heif_error_Ok) {
				heif_image_release(image);
				return false;
			}
		uint8* pixels = nullptr;
		size_t stride = 0;
		if (!direct->fRows(&pixels, &stride) || pixels == nullptr) {
			heif_image_release(image);
			return false;
		}
		heif_colour::YccToBgra(ycc, description, width, height, pixels, stride);
		direct->fWritten = true;
		*out = image;
		return true;
	}

	static void Count()
	{
		if (tDirect != nullptr)
			tDirect->fPictures++;
	}
};

namespace {

// --- HEVC through libde265

struct HevcDecoder {
	de265_decoder_context* context = nullptr;
};

const char* hevc_name()
{
	return "libde265 HEVC decoder, on the caller's threads";
}

void hevc_init()
{
	de265_init();
}

void hevc_deinit()
{
	de265_free();
}

int hevc_supports(heif_compression_format format)
{
	return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error hevc_new(void** decoder)
{
	auto* made = new (std::nothrow) HevcDecoder;
	if (made == nullptr)
		return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "Out of memory"};
	made->context = de265_new_decoder();
	if (made->context == nullptr) {
		delete made;
		return failure();
	}
	// Without worker threads libde265 decodes on the calling thread; with them, the rows of a
	// picture coded in parallel rows or tiles decode at once, and the filters run in bands.
	int32 threads = threads_for_new_decoder();
	if (threads > 1)
		(void)de265_start_worker_threads(made->context, threads);  // if refused: one thread
	*decoder = made;
	return kFine;
}

void hevc_free(void* decoder)
{
	auto* hevc = static_cast<HevcDecoder*>(decoder);
	de265_free_decoder(hevc->context);
	delete hevc;
}

// libheif hands over the configuration's and the picture's NAL units, each after its length in
// four bytes.
heif_error hevc_push(void* decoder, const void* data, size_t size)
{
	auto* hevc = static_cast<HevcDecoder*>(decoder);
	const auto* bytes = static_cast<const uint8*>(data);
	size_t at = 0;
	while (at < size) {
		if (size - at < 4)
			return failure(heif_suberror_End_of_data);
		uint32 length = uint32(bytes[at]) << 24 | uint32(bytes[at + 1]) << 16
			| uint32(bytes[at + 2]) << 8 | uint32(bytes[at + 3]);
		at += 4;
		if (length > size - at || length > uint32(INT32_MAX))
			return failure(heif_suberror_End_of_data);
		// A unit too short to have a header is passed over, as libheif's own decoder does.
		de265_error pushed = de265_push_NAL(hevc->context, bytes + at, int(length), 0, nullptr);
		if (pushed != DE265_OK && pushed != DE265_ERROR_INVALID_ARGUMENT)
			return failure();
		at += length;
	}
	return kFine;
}

bool hevc_image(const de265_image* picture, heif_image** out)
{
	DirectAccess::Count();
	de265_chroma chroma = de265_get_chroma_format(picture);
	int planes = chroma == de265_chroma_mono ? 1 : 3;
	int bits = de265_get_bits_per_pixel(picture, 0);
	for (int c = 1; c < planes; c++)
		if (de265_get_bits_per_pixel(picture, c) != bits)
			return false;
	heif_colour::Description stream = {de265_get_image_matrix_coefficients(picture),
		de265_get_image_full_range_flag(picture) != 0};
	bool made = false;
	if (planes == 3 && bits == 8) {
		int stride[3] = {0, 0, 0};
		const uint8* plane[3];
		for (int c = 0; c < 3; c++)
			plane[c] = de265_get_image_plane(picture, c, &stride[c]);
		heif_colour::YccPlanes ycc = {plane[0], plane[1], plane[2], stride[0], stride[1], stride[2],
			chroma == de265_chroma_444 ? 0 : 1, chroma == de265_chroma_420 ? 1 : 0};
		int width = de265_get_image_width(picture, 0), height = de265_get_image_height(picture, 0);
		made = DirectAccess::Write(width, height, ycc, stream, out)
			|| make_rgb_image(width, height, ycc, stream, out);
	}
	if (!made)
		made = make_image(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
		heif_chroma(chroma), bits, planes,
		[&](int c, const uint8** data, int* stride, int* w, int* h) {
			*data = de265_get_image_plane(picture, c, stride);
			*w = de265_get_image_width(picture, c);
			*h = de265_get_image_height(picture, c);
			return true;
		},
		out);
	if (made)
		set_colours(*out, de265_get_image_colour_primaries(picture),
			de265_get_image_transfer_characteristics(picture),
			de265_get_image_matrix_coefficients(picture), de265_get_image_full_range_flag(picture) != 0);
	return made;
}

// Decodes every unit pushed; the picture is the last one the units make.
heif_error hevc_decode(void* decoder, heif_image** out)
{
	auto* hevc = static_cast<HevcDecoder*>(decoder);
	*out = nullptr;
	if (de265_flush_data(hevc->context) != DE265_OK)
		return failure();
	int more = 1;
	while (more) {
		more = 0;
		if (de265_decode(hevc->context, &more) != DE265_OK)
			break;
		if (const de265_image* picture = de265_get_next_picture(hevc->context)) {
			if (*out != nullptr)
				heif_image_release(*out);
			*out = nullptr;
			bool made = hevc_image(picture, out);
			de265_release_next_picture(hevc->context);
			if (!made)
				return failure(heif_suberror_Unsupported_data_version);
		}
	}
	return *out != nullptr ? kFine : failure();
}

void hevc_strict(void*, int) {}

const heif_decoder_plugin kHevc = {
	3, hevc_name, hevc_init, hevc_deinit, hevc_supports, hevc_new, hevc_free, hevc_push,
	hevc_decode, hevc_strict, "glimmerpix-libde265"};

// --- AV1 through dav1d

struct Av1Decoder {
	Dav1dContext* context = nullptr;
	std::vector<uint8> data;
};

const char* av1_name()
{
	return "dav1d AV1 decoder, on the caller's threads";
}

int av1_supports(heif_compression_format format)
{
	return format == heif_compression_AV1 ? kPriority : 0;
}

heif_error av1_new(void** decoder)
{
	auto* made = new (std::nothrow) Av1Decoder;
	if (made == nullptr)
		return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "Out of memory"};
	Dav1dSettings settings;
	dav1d_default_settings(&settings);
	// One still picture: its tiles and its filters in bands on the threads given, no frames
	// decoded side by side.
	settings.n_threads = threads_for_new_decoder();
	settings.max_frame_delay = 1;
	settings.frame_size_limit = kMostFramePixels;
	settings.all_layers = 0;
	if (dav1d_open(&made->context, &settings) != 0) {
		delete made;
		return failure();
	}
	*decoder = made;
	return kFine;
}

void av1_free(void* decoder)
{
	auto* av1 = static_cast<Av1Decoder*>(decoder);
	dav1d_close(&av1->context);
	delete av1;
}

heif_error av1_push(void* decoder, const void* data, size_t size)
{
	auto* av1 = static_cast<Av1Decoder*>(decoder);
	try {
		av1->data.insert(av1->data.end(), static_cast<const uint8*>(data),
			static_cast<const uint8*>(data) + size);
	} catch (const std::bad_alloc&) {
		return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "Out of memory"};
	}
	return kFine;
}

bool av1_image(const Dav1dPicture& picture, heif_image** out)
{
	DirectAccess::Count();
	heif_chroma chroma;
	int planes = 3;
	switch (picture.p.layout) {
		case DAV1D_PIXEL_LAYOUT_I400: chroma = heif_chroma_monochrome; planes = 1; break;
		case DAV1D_PIXEL_LAYOUT_I420: chroma = heif_chroma_420; break;
		case DAV1D_PIXEL_LAYOUT_I422: chroma = heif_chroma_422; break;
		case DAV1D_PIXEL_LAYOUT_I444: chroma = heif_chroma_444; break;
		default: return false;
	}
	int width = picture.p.w, height = picture.p.h;
	bool made = false;
	if (planes == 3 && picture.p.bpc == 8 && picture.seq_hdr != nullptr) {
		heif_colour::Description stream = {int(picture.seq_hdr->mtrx), picture.seq_hdr->color_range != 0};
		heif_colour::YccPlanes ycc = {static_cast<const uint8*>(picture.data[0]),
			static_cast<const uint8*>(picture.data[1]), static_cast<const uint8*>(picture.data[2]),
			picture.stride[0], picture.stride[1], picture.stride[1],
			chroma == heif_chroma_444 ? 0 : 1, chroma == heif_chroma_420 ? 1 : 0};
		made = DirectAccess::Write(width, height, ycc, stream, out)
			|| make_rgb_image(width, height, ycc, stream, out);
	}
	if (!made)
		made = make_image(width, height, chroma, picture.p.bpc, planes,
		[&](int c, const uint8** data, int* stride, int* w, int* h) {
			*data = static_cast<const uint8*>(picture.data[c]);
			*stride = int(picture.stride[c > 0 ? 1 : 0]);
			bool across = c > 0 && chroma != heif_chroma_444;
			bool down = c > 0 && chroma == heif_chroma_420;
			*w = across ? (width + 1) / 2 : width;
			*h = down ? (height + 1) / 2 : height;
			return *stride > 0;
		},
		out);
	if (made && picture.seq_hdr != nullptr)
		set_colours(*out, picture.seq_hdr->pri, picture.seq_hdr->trc, picture.seq_hdr->mtrx,
			picture.seq_hdr->color_range != 0);
	return made;
}

heif_error av1_decode(void* decoder, heif_image** out)
{
	auto* av1 = static_cast<Av1Decoder*>(decoder);
	*out = nullptr;
	Dav1dData data = {};
	if (!av1->data.empty()) {
		uint8* into = dav1d_data_create(&data, av1->data.size());
		if (into == nullptr)
			return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "Out of memory"};
		memcpy(into, av1->data.data(), av1->data.size());
	}
	Dav1dPicture picture = {};
	int got = DAV1D_ERR(EAGAIN);
	// Each round hands dav1d what it has not taken yet and asks for the picture; once all is
	// taken, one more round lets it finish what it holds. A decoder that neither takes nor gives
	// is given up on.
	constexpr int kMostRounds = 64;
	bool lastRound = false;
	for (int round = 0; round < kMostRounds; round++) {
		if (data.sz > 0) {
			int sent = dav1d_send_data(av1->context, &data);
			if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
				break;
		}
		got = dav1d_get_picture(av1->context, &picture);
		if (got != DAV1D_ERR(EAGAIN) || lastRound)
			break;
		lastRound = data.sz == 0;
	}
	if (data.sz > 0)
		dav1d_data_unref(&data);
	if (got < 0)
		return failure();
	bool made = av1_image(picture, out);
	dav1d_picture_unref(&picture);
	return made ? kFine : failure(heif_suberror_Unsupported_data_version);
}

void av1_strict(void*, int) {}

const heif_decoder_plugin kAv1 = {
	3, av1_name, nullptr, nullptr, av1_supports, av1_new, av1_free, av1_push, av1_decode,
	av1_strict, "glimmerpix-dav1d"};

}  // namespace

void Register()
{
	static std::once_flag once;
	std::call_once(once, [] {
		(void)heif_register_decoder_plugin(&kHevc);
		(void)heif_register_decoder_plugin(&kAv1);
	});
}

ThreadsOnThisThread::ThreadsOnThisThread(int32 threads)
{
	tThreads = std::max<int32>(1, threads);
}

ThreadsOnThisThread::~ThreadsOnThisThread()
{
	tThreads = 0;
}

ColourOnThisThread::ColourOnThisThread(const heif_colour::Description* fileDescription)
{
	tConvert = true;
	tFileDescribes = fileDescription != nullptr;
	if (fileDescription != nullptr)
		tFileDescription = *fileDescription;
}

ColourOnThisThread::~ColourOnThisThread()
{
	tConvert = false;
	tFileDescribes = false;
}

DirectOnThisThread::DirectOnThisThread(int32 width, int32 height, Rows rows)
	:
	fWidth(width),
	fHeight(height),
	fRows(std::move(rows))
{
	tDirect = this;
}

DirectOnThisThread::~DirectOnThisThread()
{
	tDirect = nullptr;
}

}  // namespace heif_codecs

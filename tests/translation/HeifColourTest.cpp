// The HEIF decoders convert the codec's YCbCr planes to R, G, B themselves, and the translator
// puts libheif's planes into the bitmap's rows. The conversion must stay within two levels of
// libheif's own conversion of the same planes, and whole files of every kind (8 and 10 bits,
// 4:2:0, 4:2:2, 4:4:4 and grey, alpha straight and premultiplied, full and limited range, the
// common matrices; turned, mirrored and cropped ones from the shared corpus) decode within two
// levels of libheif's conversion. The pictures are coded here by libheif's encoders from
// planes made here; the shared corpus's files are read when present.
#include <gtest/gtest.h>

#include <dirent.h>
#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "support/BandPool.h"
#include "translation/Formats.h"
#include "translation/HeifBoxes.h"
#include "translation/HeifCodecs.h"
#include "translation/HeifColour.h"
#include "translation/TranslatorRoster.h"

namespace {

// Odd sizes: the last chroma column and row cover one pixel only.
constexpr int kWidth = 45;
constexpr int kHeight = 29;
constexpr int kTolerance = 2;

enum Alpha { kNoAlpha, kStraight, kPremultiplied };

struct Kind {
	const char* name;
	bool av1;
	heif_chroma chroma;
	int bits;
	int matrix;
	bool fullRange;
	Alpha alpha;
};

heif_error write_bytes(heif_context*, const void* data, size_t size, void* userdata)
{
	auto* out = static_cast<Bytes*>(userdata);
	out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
	return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// A sample of a plane of `bits` bits: a gradient over the plane with a coarse pattern on it,
// so that a chroma sample taken from the wrong place or a wrong range shows, kept inside the
// range's legal values.
int sample(int x, int y, int plane, int bits, bool fullRange)
{
	int most = (1 << bits) - 1;
	int low = fullRange ? 0 : 16 << (bits - 8);
	int high = fullRange ? most : (plane == 0 ? 235 : 240) << (bits - 8);
	int span = high - low;
	int wave = ((x / 3 + y / 2 + plane * 5) % 7) * span / 10;
	int ramp = (x * 5 + y * 3 + plane * 40) % 100 * span / 150;
	return low + (wave + ramp) % (span + 1);
}

void fill(heif_image* image, heif_channel channel, int width, int height, int bits, int plane,
	bool fullRange)
{
	heif_image_add_plane(image, channel, width, height, bits);
	int stride = 0;
	uint8_t* data = heif_image_get_plane(image, channel, &stride);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++) {
			int v = plane < 3 ? sample(x, y, plane, bits, fullRange)
							  : (x * 255 / (width - 1) + (y % 3) * 40) % 256 << (bits - 8);
			if (bits > 8)
				reinterpret_cast<uint16_t*>(data + size_t(y) * stride)[x] = uint16_t(v);
			else
				data[size_t(y) * stride + x] = uint8_t(v);
		}
}

// The kind's picture coded by libheif's encoder; empty when no encoder for the codec is there.
// The samples are those of `samplesKind` where given (the same planes said to be another kind).
Bytes encode(const Kind& kind, const Kind* samplesKind = nullptr)
{
	bool fullSamples = (samplesKind != nullptr ? *samplesKind : kind).fullRange;
	heif_context* context = heif_context_alloc();
	heif_encoder* encoder = nullptr;
	Bytes out;
	if (heif_context_get_encoder_for_format(context,
			kind.av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder).code != heif_error_Ok) {
		heif_context_free(context);
		return out;
	}
	heif_encoder_set_lossy_quality(encoder, 90);
	const char* chroma = kind.chroma == heif_chroma_444 ? "444"
		: kind.chroma == heif_chroma_422               ? "422"
													   : "420";
	heif_encoder_set_parameter_string(encoder, "chroma", chroma);
	bool grey = kind.chroma == heif_chroma_monochrome;
	heif_image* image = nullptr;
	heif_image_create(kWidth, kHeight, grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
		kind.chroma, &image);
	fill(image, heif_channel_Y, kWidth, kHeight, kind.bits, 0, fullSamples);
	if (!grey) {
		int w = kind.chroma == heif_chroma_444 ? kWidth : (kWidth + 1) / 2;
		int h = kind.chroma == heif_chroma_420 ? (kHeight + 1) / 2 : kHeight;
		fill(image, heif_channel_Cb, w, h, kind.bits, 1, fullSamples);
		fill(image, heif_channel_Cr, w, h, kind.bits, 2, fullSamples);
	}
	if (kind.alpha != kNoAlpha)
		fill(image, heif_channel_Alpha, kWidth, kHeight, kind.bits, 3, true);
	if (kind.alpha == kPremultiplied)
		heif_image_set_premultiplied_alpha(image, 1);
	heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
	heif_nclx_color_profile_set_color_primaries(nclx, 1);
	heif_nclx_color_profile_set_transfer_characteristics(nclx, 13);
	heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(kind.matrix));
	nclx->full_range_flag = kind.fullRange ? 1 : 0;
	// Said on the picture itself: libheif takes the options' description only for RGB it converts.
	heif_image_set_nclx_color_profile(image, nclx);
	heif_encoding_options* options = heif_encoding_options_alloc();
	options->output_nclx_profile = nclx;
	options->save_alpha_channel = kind.alpha != kNoAlpha;
	if (heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok) {
		heif_writer writer = {1, write_bytes};
		heif_context_write(context, &writer, &out);
	}
	heif_encoding_options_free(options);
	heif_nclx_color_profile_free(nclx);
	heif_image_release(image);
	heif_encoder_release(encoder);
	heif_context_free(context);
	return out;
}

bool is_av1(const Bytes& file)
{
	// AVIF files name "avif" (or "avis") in their ftyp.
	std::string head(file.begin(), file.begin() + long(std::min<size_t>(file.size(), 32)));
	return head.find("avif") != std::string::npos || head.find("avis") != std::string::npos;
}

// The decoder the reference decodes with: ours, on one thread and without its own colour
// conversion, so that libheif converts (our decoders give the same planes as libheif's own; the
// grid test holds them to it). libheif's own dav1d decoder takes every core on threads of its
// own, which the thread sanitizer cannot follow.
const char* reference_decoder(const Bytes& file)
{
	heif_codecs::Register();
	return is_av1(file) ? "glimmerpix-dav1d" : "glimmerpix-libde265";
}

// libheif's decode of a file's primary picture with its own conversion: as libheif leaves it
// (planes) or to 8-bit RGBA. nullptr when libheif refuses it.
heif_image* libheif_decode(const Bytes& file, bool rgba)
{
	heif_context* context = heif_context_alloc();
	heif_image_handle* handle = nullptr;
	heif_image* image = nullptr;
	heif_decoding_options* options = heif_decoding_options_alloc();
	options->convert_hdr_to_8bit = rgba ? 1 : 0;
	options->decoder_id = reference_decoder(file);
	heif_context_set_max_decoding_threads(context, 0);
	if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code == heif_error_Ok
		&& heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
		heif_error error = rgba ? heif_decode_image(handle, &image, heif_colorspace_RGB,
									  heif_chroma_interleaved_RGBA, options)
								: heif_decode_image(handle, &image, heif_colorspace_undefined,
									  heif_chroma_undefined, options);
		if (error.code != heif_error_Ok && image != nullptr) {
			heif_image_release(image);
			image = nullptr;
		}
	}
	heif_decoding_options_free(options);
	if (handle != nullptr)
		heif_image_handle_release(handle);
	heif_context_free(context);
	return image;
}

// libheif's RGBA of a file as B, G, R, A rows with straight alpha (libheif leaves a
// premultiplied picture premultiplied; the bitmap holds straight alpha).
Bytes libheif_bgra(const Bytes& file, int* width, int* height)
{
	Bytes out;
	heif_image* image = libheif_decode(file, true);
	if (image == nullptr)
		return out;
	*width = heif_image_get_width(image, heif_channel_interleaved);
	*height = heif_image_get_height(image, heif_channel_interleaved);
	bool premultiplied = heif_image_is_premultiplied_alpha(image) != 0;
	int stride = 0;
	const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
	for (int y = 0; y < *height; y++)
		for (int x = 0; x < *width; x++) {
			const uint8_t* p = plane + size_t(y) * stride + size_t(x) * 4;
			uint8_t pixel[4] = {p[2], p[1], p[0], p[3]};
			if (premultiplied && p[3] != 0 && p[3] != 255)
				for (int c = 0; c < 3; c++)
					pixel[c] = uint8_t(std::min(255, (pixel[c] * 255 + p[3] / 2) / p[3]));
			out.insert(out.end(), pixel, pixel + 4);
		}
	heif_image_release(image);
	return out;
}

// libheif passes grey on as coded; limited-range grey is shown spread to full range, so the
// same is done to libheif's.
void spread_limited_grey(const Bytes& file, Bytes* bgra)
{
	heif_image* planes = libheif_decode(file, false);
	if (planes == nullptr)
		return;
	heif_color_profile_nclx* nclx = nullptr;
	bool limited = heif_image_get_colorspace(planes) == heif_colorspace_monochrome
		&& heif_image_get_nclx_color_profile(planes, &nclx).code == heif_error_Ok
		&& nclx->full_range_flag == 0;
	if (nclx != nullptr)
		heif_nclx_color_profile_free(nclx);
	heif_image_release(planes);
	if (limited)
		for (size_t i = 0; i < bgra->size(); i++)
			if (i % 4 != 3)
				(*bgra)[i] = uint8_t(std::clamp((int((*bgra)[i]) - 16) * 255 / 219.0 + 0.5, 0.0, 255.0));
}

// The largest difference of any channel of any pixel, and where.
struct Difference {
	int most = 0;
	int x = 0, y = 0, channel = 0;
};

Difference compare(const Bytes& ours, const Bytes& theirs, int width, int height, bool alpha)
{
	Difference d;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			for (int c = 0; c < (alpha ? 4 : 3); c++) {
				size_t at = (size_t(y) * width + x) * 4 + c;
				// Colour under full transparency is not seen and not kept alike.
				if (alpha && ours[at - c + 3] == 0 && theirs[at - c + 3] == 0)
					continue;
				int diff = std::abs(int(ours[at]) - int(theirs[at]));
				if (diff > d.most)
					d = {diff, x, y, c};
			}
	return d;
}

std::string where(const Difference& d)
{
	return "largest difference " + std::to_string(d.most) + " at (" + std::to_string(d.x) + ", "
		+ std::to_string(d.y) + ") channel " + std::to_string(d.channel);
}

// Decodes bytes with the translator code linked here (not a loaded module), as the roster would;
// `quiet`: on a thread of its own marked quiet, as a decode ahead of need (one codec thread).
std::unique_ptr<BBitmap> translate(const Bytes& file, bool quiet = false)
{
	if (quiet) {
		std::unique_ptr<BBitmap> bitmap;
		std::thread([&] {
			const std::atomic<bool> flag{true};
			band_pool::SetThreadQuiet(&flag);
			bitmap = translate(file);
			band_pool::SetThreadQuiet(nullptr);
		}).join();
		return bitmap;
	}
	bool av1 = is_av1(file);
	TranslatorEntry entry = *BTranslatorRoster::Default()->Find(av1 ? "AVIF" : "HEIC");
	entry.open = av1 ? OpenAvif : OpenHeic;
	entry.module = nullptr;
	BTranslatorRoster roster({entry});
	TranslatorResult result;
	return std::unique_ptr<BBitmap>(roster.Decode(file.data(), file.size(), &result));
}

Bytes bgra_of(const BBitmap& bitmap)
{
	Bytes out;
	int width = int(bitmap.Bounds().IntegerWidth()) + 1;
	int height = int(bitmap.Bounds().IntegerHeight()) + 1;
	bool alpha = bitmap.ColorSpace() == B_RGBA32;
	for (int y = 0; y < height; y++) {
		const auto* row = static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow());
		for (int x = 0; x < width; x++) {
			out.insert(out.end(), row + x * 4, row + x * 4 + 3);
			out.push_back(alpha ? row[x * 4 + 3] : 255);
		}
	}
	return out;
}

bool has_encoder(const Kind& kind)
{
	return heif_have_encoder_for_format(kind.av1 ? heif_compression_AV1 : heif_compression_HEVC) != 0;
}

class HeifColour : public ::testing::TestWithParam<Kind> {};

// The file, decoded by the translator, against libheif's conversion.
TEST_P(HeifColour, DecodesAsLibheifDoes)
{
	const Kind& kind = GetParam();
	if (!has_encoder(kind))
		GTEST_SKIP() << "no encoder for the codec in this libheif";
	Bytes file = encode(kind);
	ASSERT_FALSE(file.empty()) << "the encoder refused the kind";
	// The file is of the kind asked for, so that the decode sees that kind.
	heif_image* planes = libheif_decode(file, false);
	ASSERT_NE(planes, nullptr);
	EXPECT_EQ(heif_image_get_bits_per_pixel_range(planes, kind.chroma == heif_chroma_monochrome
		? heif_channel_Y : heif_channel_R), kind.bits);
	EXPECT_EQ(heif_image_has_channel(planes, heif_channel_Alpha) != 0, kind.alpha != kNoAlpha);
	EXPECT_EQ(heif_image_is_premultiplied_alpha(planes) != 0, kind.alpha == kPremultiplied);
	heif_image_release(planes);
	// libheif writes the description into an AV1 file; into HEVC only within the stream.
	if (kind.av1 && kind.chroma != heif_chroma_monochrome) {
		heif_context* context = heif_context_alloc();
		heif_image_handle* handle = nullptr;
		heif_color_profile_nclx* nclx = nullptr;
		ASSERT_EQ(heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code, heif_error_Ok);
		ASSERT_EQ(heif_context_get_primary_image_handle(context, &handle).code, heif_error_Ok);
		ASSERT_EQ(heif_image_handle_get_nclx_color_profile(handle, &nclx).code, heif_error_Ok);
		EXPECT_EQ(int(nclx->matrix_coefficients), kind.matrix);
		EXPECT_EQ(nclx->full_range_flag != 0, kind.fullRange);
		heif_nclx_color_profile_free(nclx);
		heif_image_handle_release(handle);
		heif_context_free(context);
	}

	int width = 0, height = 0;
	Bytes theirs = libheif_bgra(file, &width, &height);
	ASSERT_EQ(width, kWidth);
	ASSERT_EQ(height, kHeight);
	std::unique_ptr<BBitmap> bitmap = translate(file);
	ASSERT_TRUE(bitmap);
	ASSERT_EQ(bitmap->Bounds(), BRect(0, 0, kWidth - 1, kHeight - 1));
	EXPECT_EQ(bitmap->ColorSpace() == B_RGBA32, kind.alpha != kNoAlpha);
	spread_limited_grey(file, &theirs);
	Difference d = compare(bgra_of(*bitmap), theirs, kWidth, kHeight, kind.alpha != kNoAlpha);
	EXPECT_LE(d.most, kTolerance) << where(d);
}

// libheif's AV1 encoder (over aom) fails on more than 8 bits, and its HEVC encoder codes grey as
// colour: AV1 pictures of 10 and 12 bits and HEVC grey ones come from the shared corpus.
const Kind kKinds[] = {
	{"HEVC_420_8_BT601_Full", false, heif_chroma_420, 8, 6, true, kNoAlpha},
	{"HEVC_420_8_BT709_Limited", false, heif_chroma_420, 8, 1, false, kNoAlpha},
	{"HEVC_422_8_BT601_Limited", false, heif_chroma_422, 8, 5, false, kNoAlpha},
	{"HEVC_444_8_BT2020_Full", false, heif_chroma_444, 8, 9, true, kNoAlpha},
	{"HEVC_420_10_BT709_Full", false, heif_chroma_420, 10, 1, true, kNoAlpha},
	{"HEVC_420_10_BT601_Limited", false, heif_chroma_420, 10, 6, false, kNoAlpha},
	{"HEVC_420_8_Unstated_Full_Alpha", false, heif_chroma_420, 8, 2, true, kStraight},
	{"HEVC_444_8_BT709_Full_Premultiplied", false, heif_chroma_444, 8, 1, true, kPremultiplied},
	{"AV1_420_8_BT709_Full", true, heif_chroma_420, 8, 1, true, kNoAlpha},
	{"AV1_420_8_BT601_Limited_Alpha", true, heif_chroma_420, 8, 6, false, kStraight},
	{"AV1_444_8_BT2020_Limited", true, heif_chroma_444, 8, 9, false, kNoAlpha},
	{"AV1_444_8_BT601_Full", true, heif_chroma_444, 8, 6, true, kNoAlpha},
	{"AV1_420_8_BT709_Full_Premultiplied", true, heif_chroma_420, 8, 1, true, kPremultiplied},
	{"AV1_Grey_8_Full", true, heif_chroma_monochrome, 8, 1, true, kNoAlpha},
	{"AV1_Grey_8_Limited", true, heif_chroma_monochrome, 8, 1, false, kNoAlpha},
};

INSTANTIATE_TEST_SUITE_P(Kinds, HeifColour, ::testing::ValuesIn(kKinds),
	[](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// libheif's decode of a file with our decoder for the codec converting the colour, told that
// the file describes its colour as `file` says.
Bytes ours_told(const Bytes& file, bool av1, const heif_colour::Description& told)
{
	heif_codecs::Register();
	Bytes out;
	heif_context* context = heif_context_alloc();
	heif_image_handle* handle = nullptr;
	heif_image* image = nullptr;
	heif_decoding_options* options = heif_decoding_options_alloc();
	options->decoder_id = av1 ? "glimmerpix-dav1d" : "glimmerpix-libde265";
	if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code == heif_error_Ok
		&& heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
		heif_codecs::ColourOnThisThread colour(&told);
		if (heif_decode_image(handle, &image, heif_colorspace_undefined, heif_chroma_undefined,
				options).code == heif_error_Ok) {
			out.resize(size_t(kWidth) * kHeight * 4);
			if (!heif_colour::Interleave(image, kWidth, kHeight, out.data(), size_t(kWidth) * 4))
				out.clear();
		}
	}
	if (image != nullptr)
		heif_image_release(image);
	heif_decoding_options_free(options);
	if (handle != nullptr)
		heif_image_handle_release(handle);
	heif_context_free(context);
	return out;
}

// The decoders convert with the file's description where it has one, as libheif's conversion
// would: the same planes coded twice, once said to be BT.601 limited range and once BT.709 full
// range; the first, decoded by our decoders told the file says BT.709 full range, is the second
// as libheif decodes it. (libheif's own conversion of the first would be far from it: it takes
// the file's BT.601 limited range.) AV1 only: libheif writes HEVC files without a description
// of their own, and its HEVC encoder codes the same planes differently under each range.
TEST(HeifColourDecoders, TakeTheFilesDescription)
{
	for (bool av1 : {true}) {
		Kind said = {"said", av1, heif_chroma_420, 8, 6, false, kNoAlpha};
		Kind meant = {"meant", av1, heif_chroma_420, 8, 1, true, kNoAlpha};
		if (!has_encoder(said))
			continue;
		Bytes saidFile = encode(said, &meant), meantFile = encode(meant);
		ASSERT_FALSE(saidFile.empty());
		ASSERT_FALSE(meantFile.empty());
		int width = 0, height = 0;
		Bytes theirs = libheif_bgra(meantFile, &width, &height);
		Bytes unchanged = libheif_bgra(saidFile, &width, &height);
		Bytes ours = ours_told(saidFile, av1, {1, true});
		ASSERT_EQ(ours.size(), theirs.size()) << (av1 ? "AV1" : "HEVC");
		Difference d = compare(ours, theirs, kWidth, kHeight, false);
		EXPECT_LE(d.most, kTolerance) << (av1 ? "AV1: " : "HEVC: ") << where(d);
		EXPECT_GT(compare(unchanged, theirs, kWidth, kHeight, false).most, 8 * kTolerance)
			<< "the two descriptions must tell apart";
	}
}

// Each HEIF and AVIF file of the shared corpus that libheif decodes, decoded by the translator,
// is within two levels of libheif's decode (turned, mirrored and cropped ones, grids, 10 and 12
// bits, grey); those with an ICC profile only decode, as the translator turns them to sRGB.
TEST(HeifColourFiles, DecodeAsLibheifDoes)
{
	std::vector<std::pair<std::string, Bytes>> files;
	for (const char* folder : {"libheif", "libavif"}) {
		std::string path = std::string(GP_CORPUS_DIR) + "/" + folder;
		DIR* dir = opendir(path.c_str());
		if (dir == nullptr)
			continue;
		while (dirent* entry = readdir(dir)) {
			std::string name = entry->d_name;
			if (name.size() < 5
				|| (name.substr(name.size() - 5) != ".heic" && name.substr(name.size() - 5) != ".avif"
					&& name.substr(name.size() - 5) != ".heif"))
				continue;
			std::ifstream in(path + "/" + name, std::ios::binary);
			files.emplace_back(std::string(folder) + "/" + name,
				Bytes(std::istreambuf_iterator<char>(in), {}));
		}
		closedir(dir);
	}
	if (files.empty())
		GTEST_SKIP() << "no shared corpus at " << GP_CORPUS_DIR;
	int compared = 0;
	for (const auto& [name, file] : files) {
		int width = 0, height = 0;
		Bytes theirs = libheif_bgra(file, &width, &height);
		if (theirs.empty())
			continue;  // refused by libheif: the corpus test says what becomes of it
		// On one codec thread: dav1d's own threads on pictures this size hand work over in ways
		// the thread sanitizer cannot follow (its reports are inside dav1d).
		std::unique_ptr<BBitmap> bitmap = translate(file, true);
		ASSERT_TRUE(bitmap) << name;
		ASSERT_EQ(bitmap->Bounds(), BRect(0, 0, width - 1, height - 1)) << name;
		Bytes ours = bgra_of(*bitmap);
		// A picture with an ICC profile is turned to sRGB after the conversion; libheif's is not.
		heif_context* context = heif_context_alloc();
		heif_image_handle* handle = nullptr;
		bool icc = false;
		bool alpha = false;
		if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code == heif_error_Ok
			&& heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
			heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
			icc = type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC;
			alpha = heif_image_handle_has_alpha_channel(handle) != 0;
			heif_image_handle_release(handle);
		}
		heif_context_free(context);
		if (icc)
			continue;
		spread_limited_grey(file, &theirs);
		Difference d = compare(ours, theirs, width, height, alpha);
		EXPECT_LE(d.most, kTolerance) << name << ": " << where(d);
		compared++;
	}
	EXPECT_GT(compared, 0);
}

// A file decoded by libheif with our decoders converting, told the file's own description as
// the translator tells them: into `rows` (B, G, R, A) straight from the codec's frame where
// `direct`, else through libheif's planes. *written: whether the decoders wrote the rows.
bool decode_by_our_codecs(const Bytes& file, bool direct, int width, int height, Bytes* rows,
	bool* written)
{
	heif_codecs::Register();
	rows->assign(size_t(width) * height * 4, 0);
	*written = false;
	heif_context* context = heif_context_alloc();
	heif_image_handle* handle = nullptr;
	heif_image* image = nullptr;
	bool ok = false;
	if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code == heif_error_Ok
		&& heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
		heif_colour::Description told;
		heif_color_profile_nclx* nclx = nullptr;
		bool described = heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok;
		if (described) {
			told.matrix = nclx->matrix_coefficients;
			told.fullRange = nclx->full_range_flag != 0;
		}
		if (nclx != nullptr)
			heif_nclx_color_profile_free(nclx);
		heif_decoding_options* options = heif_decoding_options_alloc();
		options->ignore_transformations = direct ? 1 : 0;
		heif_codecs::ColourOnThisThread colour(described ? &told : nullptr);
		std::optional<heif_codecs::DirectOnThisThread> straight;
		if (direct)
			straight.emplace(width, height, [rows, width](uint8** pixels, size_t* stride) {
				*pixels = rows->data();
				*stride = size_t(width) * 4;
				return true;
			});
		ok = heif_decode_image(handle, &image, heif_colorspace_undefined, heif_chroma_undefined,
				 options).code == heif_error_Ok;
		if (straight)
			*written = straight->Written() && straight->Pictures() == 1;
		if (ok && !*written)
			ok = heif_colour::Interleave(image, width, height, rows->data(), size_t(width) * 4);
		heif_decoding_options_free(options);
	}
	if (image != nullptr)
		heif_image_release(image);
	if (handle != nullptr)
		heif_image_handle_release(handle);
	heif_context_free(context);
	return ok;
}

// A plain picture (one coded image, nothing to turn, mirror or crop) goes from the codec's frame
// straight into the rows, byte for byte as through libheif's planes, and the translator gives
// the same; pictures that are not plain, or whose planes the conversion does not take, keep
// libheif's planes. libheif's HEVC encoder codes whole blocks and crops them to the odd size
// (a 'clap'); the AV1 one codes the odd size itself.
TEST(HeifDirect, PlainPicturesGoStraightIntoTheRows)
{
	struct Case {
		std::string name;
		Bytes file;
		bool plain;
		bool written;
	};
	std::vector<Case> cases;
	for (const Kind& kind : kKinds) {
		if (!has_encoder(kind) || kind.alpha != kNoAlpha || kind.bits != 8)
			continue;
		bool grey = kind.chroma == heif_chroma_monochrome;
		cases.push_back({kind.name, encode(kind), kind.av1, kind.av1 && !grey});
	}
	for (const char* name : {"libheif/colors-no-alpha.heic", "libheif/avif-hopper.heif",
			 "libavif/avif-rot1mir0.avif", "libavif/sofa_grid1x5_420.avif",
			 "libavif/blue-and-magenta-crop.avif"}) {
		std::ifstream in(std::string(GP_CORPUS_DIR) + "/" + name, std::ios::binary);
		if (!in)
			continue;
		bool plain = std::string(name).find("libheif/") == 0;
		cases.push_back({name, Bytes(std::istreambuf_iterator<char>(in), {}), plain, plain});
	}
	ASSERT_FALSE(cases.empty()) << "no encoder and no corpus";
	for (const Case& c : cases) {
		heif_boxes::Plain plain;
		ASSERT_EQ(heif_boxes::PrimaryIsPlain(c.file.data(), c.file.size(), &plain), c.plain) << c.name;
		if (!c.plain)
			continue;  // the translator's other tests hold what becomes of these
		std::unique_ptr<BBitmap> bitmap = translate(c.file);
		ASSERT_TRUE(bitmap) << c.name;
		int width = int(bitmap->Bounds().IntegerWidth()) + 1;
		int height = int(bitmap->Bounds().IntegerHeight()) + 1;
		EXPECT_EQ(plain.width, width) << c.name;
		EXPECT_EQ(plain.height, height) << c.name;
		Bytes throughPlanes, straight;
		bool written = false;
		ASSERT_TRUE(decode_by_our_codecs(c.file, false, width, height, &throughPlanes, &written)) << c.name;
		ASSERT_TRUE(decode_by_our_codecs(c.file, true, width, height, &straight, &written)) << c.name;
		EXPECT_EQ(written, c.written) << c.name;
		EXPECT_TRUE(straight == throughPlanes) << c.name;
		EXPECT_TRUE(bgra_of(*bitmap) == throughPlanes) << c.name;
	}
}

// The bitmap is asked for only once the codec has decoded the picture, and only once: a picture
// whose coded data does not decode costs no bitmap (nor, in a helper, a memfd), whether it
// would have gone straight into the rows or through libheif's planes; and a size the caller
// refuses (a decode ahead's pixel limit) is refused before anything is decoded.
TEST(HeifDirect, TheBitmapIsMadeOnlyOnceThePictureDecoded)
{
	std::vector<std::pair<std::string, Bytes>> files;
	for (const Kind& kind : kKinds)
		if (has_encoder(kind) && kind.alpha == kNoAlpha && kind.bits == 8 && kind.chroma == heif_chroma_420)
			files.emplace_back(kind.name, encode(kind));  // AV1: plain; HEVC: cropped
	if (files.empty())
		GTEST_SKIP() << "no encoder in this libheif";
	for (const auto& [name, file] : files) {
		// The coded data is the 'mdat' box's body.
		std::string text(file.begin(), file.end());
		size_t mdat = text.find("mdat");
		ASSERT_NE(mdat, std::string::npos) << name;
		Bytes broken = file;
		std::fill(broken.begin() + long(mdat) + 4, broken.end(), uint8_t(0));
		for (bool whole : {true, false}) {
			const Bytes& bytes = whole ? file : broken;
			bool av1 = is_av1(file);
			TranslatorEntry entry = *BTranslatorRoster::Default()->Find(av1 ? "AVIF" : "HEIC");
			entry.open = av1 ? OpenAvif : OpenHeic;
			entry.module = nullptr;
			BTranslatorRoster roster({entry});
			int made = 0;
			auto make = [&made](int32 width, int32 height, color_space space) {
				made++;
				return new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space);
			};
			TranslatorResult result;
			std::unique_ptr<BBitmap> bitmap(
				roster.Decode(&roster.Entries()[0], bytes.data(), bytes.size(), &result, make));
			EXPECT_EQ(bool(bitmap), whole) << name;
			EXPECT_EQ(result, whole ? TranslatorResult::kOk : TranslatorResult::kBroken) << name;
			EXPECT_EQ(made, whole ? 1 : 0) << name << (whole ? "" : ", its data zeroed");
			// A size the caller refuses is refused before the decode: the zeroed file, decoded,
			// would say kBroken.
			auto refuse = [](int32, int32, color_space) { return false; };
			made = 0;
			bitmap.reset(roster.Decode(&roster.Entries()[0], bytes.data(), bytes.size(), &result,
				make, refuse));
			EXPECT_EQ(bitmap, nullptr) << name;
			EXPECT_EQ(result, TranslatorResult::kCannotRead) << name << (whole ? "" : ", its data zeroed");
			EXPECT_EQ(made, 0) << name;
		}
	}
}

}  // namespace

#include "Fixtures.h"

#include <gif_lib.h>
#include <jxl/encode.h>
#include <libheif/heif.h>
#include <spng.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "testing/TempFolder.h"

Rgba FixturePixel(int x, int y, bool alpha)
{
	bool right = x >= kFixtureWidth / 2, bottom = y >= kFixtureHeight / 2;
	if (!right && !bottom)
		return {255, 0, 0, 255};
	if (right && !bottom)
		return {0, 255, 0, 255};
	if (!right && bottom)
		return {0, 0, 255, 255};
	return alpha ? Rgba{0, 0, 0, 0} : Rgba{255, 255, 255, 255};
}

Bytes FixtureRgba(bool alpha)
{
	Bytes out;
	for (int y = 0; y < kFixtureHeight; y++) {
		for (int x = 0; x < kFixtureWidth; x++) {
			Rgba p = FixturePixel(x, y, alpha);
			out.insert(out.end(), {p.r, p.g, p.b, p.a});
		}
	}
	return out;
}

namespace {

Bytes rgb_of(const Bytes& rgba)
{
	Bytes out;
	for (size_t i = 0; i < rgba.size(); i += 4)
		out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
	return out;
}

void put16(Bytes& b, uint16_t v, bool be)
{
	if (be)
		b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
	else
		b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
}

void put32(Bytes& b, uint32_t v, bool be)
{
	if (be) {
		put16(b, uint16_t(v >> 16), true);
		put16(b, uint16_t(v), true);
	} else {
		put16(b, uint16_t(v), false);
		put16(b, uint16_t(v >> 16), false);
	}
}

Bytes read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

Bytes MakeExif(int orientation, bool be)
{
	Bytes b;
	b.insert(b.end(), be ? std::initializer_list<uint8_t>{'M', 'M', 0, 42}
						 : std::initializer_list<uint8_t>{'I', 'I', 42, 0});
	put32(b, 8, be);
	put16(b, 2, be);  // two entries, the orientation second
	put16(b, 0x010f, be);  // Make, ASCII, 4 bytes inline
	put16(b, 2, be);
	put32(b, 4, be);
	b.insert(b.end(), {'G', 'P', 'X', 0});
	put16(b, 0x0112, be);
	put16(b, 3, be);
	put32(b, 1, be);
	put16(b, uint16_t(orientation), be);
	put16(b, 0, be);
	put32(b, 0, be);
	return b;
}

Bytes MakePng(bool alpha, const Bytes& exif, bool interlaced)
{
	spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
	spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
	spng_ihdr ihdr = {};
	ihdr.width = kFixtureWidth;
	ihdr.height = kFixtureHeight;
	ihdr.bit_depth = 8;
	ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
	ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
	spng_set_ihdr(ctx, &ihdr);
	if (!exif.empty()) {
		spng_exif e = {exif.size(), reinterpret_cast<char*>(const_cast<uint8_t*>(exif.data()))};
		spng_set_exif(ctx, &e);
	}
	Bytes pixels = alpha ? FixtureRgba(true) : rgb_of(FixtureRgba(false));
	spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
	size_t length = 0;
	int error = 0;
	void* png = spng_get_png_buffer(ctx, &length, &error);
	Bytes out(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + length);
	free(png);
	spng_ctx_free(ctx);
	return out;
}

Bytes MakeJpeg(int orientation, bool grey)
{
	tjhandle tj = tjInitCompress();
	Bytes rgba = FixtureRgba(false);
	unsigned char* jpeg = nullptr;
	unsigned long length = 0;
	tjCompress2(tj, rgba.data(), kFixtureWidth, 0, kFixtureHeight, TJPF_RGBA, &jpeg, &length,
		grey ? TJSAMP_GRAY : TJSAMP_444, 95, 0);
	Bytes out(jpeg, jpeg + length);
	tjFree(jpeg);
	tjDestroy(tj);
	if (orientation > 0) {
		Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
		Bytes tiff = MakeExif(orientation, true);
		exif.insert(exif.end(), tiff.begin(), tiff.end());
		Bytes app1 = {0xff, 0xe1};
		put16(app1, uint16_t(exif.size() + 2), true);
		app1.insert(app1.end(), exif.begin(), exif.end());
		out.insert(out.begin() + 2, app1.begin(), app1.end());
	}
	return out;
}

namespace {

int write_gif(GifFileType* gif, const GifByteType* data, int length)
{
	auto* out = static_cast<Bytes*>(gif->UserData);
	out->insert(out->end(), data, data + length);
	return length;
}

}  // namespace

Bytes MakeGif()
{
	Bytes out;
	int error = 0;
	GifFileType* gif = EGifOpen(&out, write_gif, &error);
	GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
	ColorMapObject* map = GifMakeMapObject(4, colours);
	EGifSetGifVersion(gif, true);
	EGifPutScreenDesc(gif, kFixtureWidth, kFixtureHeight, 2, 0, map);
	GraphicsControlBlock gcb = {DISPOSAL_UNSPECIFIED, false, 0, 3};
	GifByteType ext[4];
	size_t extLength = EGifGCBToExtension(&gcb, ext);
	EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLength), ext);
	EGifPutImageDesc(gif, 0, 0, kFixtureWidth, kFixtureHeight, false, nullptr);
	for (int y = 0; y < kFixtureHeight; y++) {
		GifByteType line[kFixtureWidth];
		for (int x = 0; x < kFixtureWidth; x++)
			line[x] = GifByteType((x >= kFixtureWidth / 2 ? 1 : 0) + (y >= kFixtureHeight / 2 ? 2 : 0));
		EGifPutLine(gif, line, kFixtureWidth);
	}
	EGifCloseFile(gif, &error);
	GifFreeMapObject(map);
	return out;
}

Bytes MakeWebP(bool alpha)
{
	Bytes rgba = FixtureRgba(alpha);
	uint8_t* webp = nullptr;
	size_t length = WebPEncodeLosslessRGBA(rgba.data(), kFixtureWidth, kFixtureHeight, kFixtureWidth * 4, &webp);
	Bytes out(webp, webp + length);
	WebPFree(webp);
	return out;
}

Bytes MakeTiff(int orientation)
{
	gptest::TempFolder scratch("fixture");
	std::string path = scratch / "fixture.tif";
	TIFF* tif = TIFFOpen(path.c_str(), "w");
	TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
	TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kFixtureHeight);
	TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
	TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
	TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
	TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
	TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
	TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
	TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
	Bytes rgb = rgb_of(FixtureRgba(false));
	for (int y = 0; y < kFixtureHeight; y++)
		TIFFWriteScanline(tif, rgb.data() + size_t(y) * kFixtureWidth * 3, uint32_t(y), 0);
	TIFFClose(tif);
	return read_file(path);
}

namespace {

heif_error write_heif(heif_context*, const void* data, size_t size, void* userdata)
{
	auto* out = static_cast<Bytes*>(userdata);
	out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
	return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

Bytes EncodeHeif(bool av1, int width, int height, const Bytes& rgb, int quality)
{
	heif_init(nullptr);
	heif_context* ctx = heif_context_alloc();
	heif_encoder* encoder = nullptr;
	Bytes out;
	if (heif_context_get_encoder_for_format(ctx, av1 ? heif_compression_AV1 : heif_compression_HEVC,
			&encoder).code == heif_error_Ok) {
		heif_encoder_set_lossy_quality(encoder, quality);
		heif_image* image = nullptr;
		heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
		heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
		int stride = 0;
		uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
		for (int y = 0; y < height; y++)
			memcpy(plane + size_t(y) * stride, rgb.data() + size_t(y) * width * 3, size_t(width) * 3);
		heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
		heif_writer writer = {1, write_heif};
		heif_context_write(ctx, &writer, &out);
		heif_image_release(image);
		heif_encoder_release(encoder);
	}
	heif_context_free(ctx);
	return out;
}

Bytes MakeHeif(bool av1)
{
	return EncodeHeif(av1, kFixtureWidth, kFixtureHeight, rgb_of(FixtureRgba(false)), 95);
}

Bytes MakeJxl(bool alpha)
{
	JxlEncoder* enc = JxlEncoderCreate(nullptr);
	JxlBasicInfo info;
	JxlEncoderInitBasicInfo(&info);
	info.xsize = kFixtureWidth;
	info.ysize = kFixtureHeight;
	info.bits_per_sample = 8;
	info.num_color_channels = 3;
	info.num_extra_channels = alpha ? 1 : 0;
	info.alpha_bits = alpha ? 8 : 0;
	info.uses_original_profile = JXL_TRUE;
	JxlEncoderSetBasicInfo(enc, &info);
	JxlColorEncoding srgb;
	JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
	JxlEncoderSetColorEncoding(enc, &srgb);
	JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
	JxlEncoderSetFrameLossless(settings, JXL_TRUE);
	JxlPixelFormat format = {uint32_t(alpha ? 4 : 3), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
	Bytes pixels = alpha ? FixtureRgba(true) : rgb_of(FixtureRgba(false));
	JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size());
	JxlEncoderCloseInput(enc);
	Bytes out(4096);
	uint8_t* next = out.data();
	size_t avail = out.size();
	while (JxlEncoderProcessOutput(enc, &next, &avail) == JXL_ENC_NEED_MORE_OUTPUT) {
		size_t used = size_t(next - out.data());
		out.resize(out.size() * 2);
		next = out.data() + used;
		avail = out.size() - used;
	}
	out.resize(size_t(next - out.data()));
	JxlEncoderDestroy(enc);
	return out;
}

Bytes MakeSvg()
{
	std::string svg =
		"<?xml version=\"1.0\"?>\n<!-- a comment before the root -->\n"
		"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"16\">"
		"<rect x=\"0\" y=\"0\" width=\"16\" height=\"8\" fill=\"#ff0000\"/>"
		"<rect x=\"16\" y=\"0\" width=\"16\" height=\"8\" fill=\"#00ff00\"/>"
		"<rect x=\"0\" y=\"8\" width=\"16\" height=\"8\" fill=\"#0000ff\"/>"
		"<rect x=\"16\" y=\"8\" width=\"16\" height=\"8\" fill=\"#ffffff\"/></svg>\n";
	return Bytes(svg.begin(), svg.end());
}

Bytes Gzip(const Bytes& in)
{
	z_stream z = {};
	deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);  // + 16: a gzip wrapper
	Bytes out(deflateBound(&z, uLong(in.size())) + 32);
	z.next_in = const_cast<Bytef*>(in.data());
	z.avail_in = uInt(in.size());
	z.next_out = out.data();
	z.avail_out = uInt(out.size());
	deflate(&z, Z_FINISH);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

Bytes MakeBmp()
{
	Bytes b = {'B', 'M'};
	uint32_t rowBytes = kFixtureWidth * 3;  // a multiple of four already
	put32(b, 54 + rowBytes * kFixtureHeight, false);
	put32(b, 0, false);
	put32(b, 54, false);
	put32(b, 40, false);
	put32(b, kFixtureWidth, false);
	put32(b, kFixtureHeight, false);  // bottom-up
	put16(b, 1, false);
	put16(b, 24, false);
	for (int i = 0; i < 6; i++)
		put32(b, 0, false);
	for (int y = kFixtureHeight - 1; y >= 0; y--) {
		for (int x = 0; x < kFixtureWidth; x++) {
			Rgba p = FixturePixel(x, y, false);
			b.insert(b.end(), {p.b, p.g, p.r});
		}
	}
	return b;
}

Bytes MakeTga()
{
	Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	put16(b, kFixtureWidth, false);
	put16(b, kFixtureHeight, false);
	b.insert(b.end(), {32, 0x28});  // 32 bits, top-left origin, 8 alpha bits
	for (int y = 0; y < kFixtureHeight; y++) {
		for (int x = 0; x < kFixtureWidth; x++) {
			Rgba p = FixturePixel(x, y, true);
			b.insert(b.end(), {p.b, p.g, p.r, p.a});
		}
	}
	return b;
}

Bytes MakePpm()
{
	std::string header = "P6\n# made by a test\n" + std::to_string(kFixtureWidth) + " " +
		std::to_string(kFixtureHeight) + "\n255\n";
	Bytes b(header.begin(), header.end());
	Bytes rgb = rgb_of(FixtureRgba(false));
	b.insert(b.end(), rgb.begin(), rgb.end());
	return b;
}

Bytes MakeXpm()
{
	std::string xpm = "/* XPM */\nstatic char *fixture[] = {\n\"32 16 4 1\",\n"
		"\"r c #FF0000\",\n\"g c #00FF00\",\n\"b c #0000FF\",\n\"w c #FFFFFF\",\n";
	for (int y = 0; y < kFixtureHeight; y++) {
		xpm += "\"";
		for (int x = 0; x < kFixtureWidth; x++) {
			bool right = x >= kFixtureWidth / 2, bottom = y >= kFixtureHeight / 2;
			xpm += bottom ? (right ? 'w' : 'b') : (right ? 'g' : 'r');
		}
		xpm += y + 1 < kFixtureHeight ? "\",\n" : "\"\n";
	}
	xpm += "};\n";
	return Bytes(xpm.begin(), xpm.end());
}

std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes)
{
	std::string path = dir + "/" + name;
	std::ofstream out(path, std::ios::binary);
	out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	return path;
}

// Bytes this process has read so far, as the kernel counts them; -1 without /proc.
long long BytesReadSoFar()
{
	std::ifstream io("/proc/self/io");
	std::string key;
	long long value = 0;
	while (io >> key >> value) {
		if (key == "rchar:")
			return value;
	}
	return -1;
}

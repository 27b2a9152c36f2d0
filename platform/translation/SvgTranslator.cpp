// SVG through librsvg and cairo, rendered at the document's intrinsic size (its viewBox size,
// or a default square, when it gives none), physical units at 96 pixels an inch as CSS has it.
// Gzip-compressed documents (.svgz) are inflated here first. References outside the file are
// not followed.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/Bitmap.h"
#include "translation/Formats.h"
#include "translation/GLibQuiet.h"
#include "translation/PixelOps.h"
#include "translation/PixelSink.h"

namespace {

// The side of a document that gives neither a size nor a viewBox.
constexpr int32 kDefaultSide = 512;
// CSS pixels an inch, which browsers render physical units at (librsvg's default is 90).
constexpr double kDpi = 96;
// The most an .svgz may inflate to: more than any drawing needs, less than a bomb wants.
constexpr size_t kMaxInflated = size_t(64) << 20;

// Inflates a gzip stream whole; false when it is damaged, cut short or too large.
bool inflate_gzip(const uint8* data, size_t length, std::string* out)
{
	z_stream z = {};
	if (inflateInit2(&z, 15 + 16) != Z_OK)
		return false;
	z.next_in = const_cast<Bytef*>(data);
	z.avail_in = uInt(std::min<size_t>(length, UINT32_MAX));
	char buffer[64 * 1024];
	int status = Z_OK;
	while (status == Z_OK) {
		z.next_out = reinterpret_cast<Bytef*>(buffer);
		z.avail_out = sizeof buffer;
		status = inflate(&z, Z_NO_FLUSH);
		out->append(buffer, sizeof buffer - z.avail_out);
		if (out->size() > kMaxInflated)
			status = Z_MEM_ERROR;
	}
	inflateEnd(&z);
	return status == Z_STREAM_END;
}

// The determinant of a transform list ("translate(1 2) scale(0)"), or NaN when it does not
// parse (librsvg leaves such an element out, which is what browsers do too).
double determinant(const char* text)
{
	double det = 1;
	const char* p = text;
	for (;;) {
		while (isspace(uint8(*p)) || *p == ',')
			p++;
		if (*p == '\0')
			return det;
		const char* name = p;
		while (isalpha(uint8(*p)))
			p++;
		std::string op(name, size_t(p - name));
		while (isspace(uint8(*p)))
			p++;
		if (op.empty() || *p != '(')
			return NAN;
		p++;
		double v[6];
		int n = 0;
		for (;;) {
			while (isspace(uint8(*p)) || *p == ',')
				p++;
			if (*p == ')')
				break;
			char* after;
			double value = strtod(p, &after);
			if (after == p || n == 6)
				return NAN;
			v[n++] = value;
			p = after;
		}
		p++;
		if (op == "matrix" && n == 6)
			det *= v[0] * v[3] - v[1] * v[2];
		else if (op == "scale" && (n == 1 || n == 2))
			det *= v[0] * (n == 2 ? v[1] : v[0]);
		else if ((op == "skewX" || op == "skewY") && n == 1)
			det *= std::cos(v[0] * M_PI / 180) == 0 ? 0 : 1;
		else if (!((op == "translate" && (n == 1 || n == 2)) || (op == "rotate" && (n == 1 || n == 3))))
			return NAN;
	}
}

// The document with every transform that squeezes its element to nothing (a matrix with no
// inverse) replaced by one that moves it far out of sight. librsvg gives up the whole document
// when a clip path or a use element has such a transform; browsers draw the rest, and the
// element, squeezed flat, shows nothing there either.
std::string without_flat_transforms(const std::string& document)
{
	static const char* const kAttributes[] = {"transform", "gradientTransform", "patternTransform"};
	std::string out;
	size_t at = 0;
	// Where each name is next found: looked for again only once passed, so that the walk stays
	// linear in the document's length.
	size_t found[3] = {0, 0, 0};
	bool searched[3] = {false, false, false};
	while (at < document.size()) {
		size_t next = std::string::npos, nameLength = 0;
		for (int i = 0; i < 3; i++) {
			if (!searched[i] || (found[i] != std::string::npos && found[i] < at)) {
				found[i] = document.find(kAttributes[i], at);
				searched[i] = true;
			}
			if (found[i] < next) {
				next = found[i];
				nameLength = strlen(kAttributes[i]);
			}
		}
		if (next == std::string::npos)
			break;
		size_t p = next + nameLength;
		while (p < document.size() && isspace(uint8(document[p])))
			p++;
		if (p >= document.size() || document[p] != '=') {
			out.append(document, at, p - at);
			at = p;
			continue;
		}
		p++;
		while (p < document.size() && isspace(uint8(document[p])))
			p++;
		char quote = p < document.size() ? document[p] : 0;
		size_t close = quote == '"' || quote == '\'' ? document.find(quote, p + 1) : std::string::npos;
		if (close == std::string::npos) {
			out.append(document, at, p - at);
			at = p;
			continue;
		}
		std::string value = document.substr(p + 1, close - p - 1);
		out.append(document, at, p + 1 - at);
		out += determinant(value.c_str()) == 0 ? "translate(-1000000 -1000000)" : value;
		at = close;
	}
	out.append(document, at, std::string::npos);
	return out;
}

RsvgHandle* open_handle(const uint8* data, size_t length)
{
	GError* error = nullptr;
	RsvgHandle* handle = rsvg_handle_new_from_data(data, length, &error);
	if (error)
		g_error_free(error);
	if (handle != nullptr)
		rsvg_handle_set_dpi(handle, kDpi);
	return handle;
}

class SvgDecoder : public PictureDecoder {
public:
	~SvgDecoder() override
	{
		if (fHandle)
			g_object_unref(fHandle);
	}
	TranslatorResult Init(const uint8* data, size_t length);
	TranslatorResult Decode(BBitmap* bitmap) override;

private:
	bool Render(RsvgHandle* handle, PixelSink& sink) const;

	RsvgHandle* fHandle = nullptr;
	const uint8* fData = nullptr;
	size_t fLength = 0;
	std::string fInflated;  // an .svgz's document
};

// Sizes beyond what a bitmap may hold are passed on as such, for the roster to refuse.
int32 pixels_of(double length)
{
	if (!(length < double(BBitmap::kMaxSide)))
		return BBitmap::kMaxSide + 1;
	return int32(std::ceil(length - 1e-6));
}

TranslatorResult SvgDecoder::Init(const uint8* data, size_t length)
{
	QuietGLibLibraries();
	fData = data;
	fLength = length;
	if (LooksLikeSvgz(data, length)) {
		if (!inflate_gzip(data, length, &fInflated))
			return fInflated.size() > kMaxInflated ? TranslatorResult::kCannotRead : TranslatorResult::kBroken;
		fData = reinterpret_cast<const uint8*>(fInflated.data());
		fLength = fInflated.size();
		if (!LooksLikeSvg(fData, std::min(fLength, TranslatorEntry::kSniffBytes)))
			return TranslatorResult::kNotMine;  // a compressed file, but not a drawing
	}
	fHandle = open_handle(fData, fLength);
	if (fHandle == nullptr)
		return TranslatorResult::kBroken;
	double width = 0, height = 0;
	if (!rsvg_handle_get_intrinsic_size_in_pixels(fHandle, &width, &height)) {
		// Sizes in percent, or none (which means 100 %): the viewBox gives the size, and
		// without one the extent of what the document draws.
		G_GNUC_BEGIN_IGNORE_DEPRECATIONS
		RsvgDimensionData dimensions = {};
		rsvg_handle_get_dimensions(fHandle, &dimensions);
		G_GNUC_END_IGNORE_DEPRECATIONS
		width = dimensions.width > 0 ? dimensions.width : kDefaultSide;
		height = dimensions.height > 0 ? dimensions.height : kDefaultSide;
	}
	if (!(width > 0 && height > 0))
		return TranslatorResult::kBroken;
	fHeader.width = pixels_of(width);
	fHeader.height = pixels_of(height);
	fHeader.hasAlpha = true;
	return TranslatorResult::kOk;
}

bool SvgDecoder::Render(RsvgHandle* handle, PixelSink& sink) const
{
	for (int32 y = 0; y < fHeader.height; y++)
		memset(sink.Row(y), 0, size_t(fHeader.width) * 4);
	cairo_surface_t* surface = cairo_image_surface_create_for_data(sink.Pixels(), CAIRO_FORMAT_ARGB32,
		fHeader.width, fHeader.height, int(sink.Stride()));
	cairo_t* cr = cairo_create(surface);
	RsvgRectangle viewport = {0, 0, double(fHeader.width), double(fHeader.height)};
	GError* error = nullptr;
	gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
	if (error)
		g_error_free(error);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);
	return drawn;
}

TranslatorResult SvgDecoder::Decode(BBitmap* bitmap)
{
	PixelSink sink(bitmap, fHeader.width, fHeader.height, 1);
	if (sink.InitCheck() != B_OK)
		return TranslatorResult::kCannotRead;
	bool drawn = Render(fHandle, sink);
	if (!drawn) {
		// A transform librsvg cannot invert ends its whole drawing: the document is drawn
		// again with those transforms moved out of sight, from the bytes in memory.
		std::string document = without_flat_transforms(
			std::string(reinterpret_cast<const char*>(fData), fLength));
		if (document.size() != fLength || memcmp(document.data(), fData, fLength) != 0) {
			RsvgHandle* again = open_handle(reinterpret_cast<const uint8*>(document.data()), document.size());
			if (again != nullptr) {
				drawn = Render(again, sink);
				g_object_unref(again);
			}
		}
	}
	if (!drawn)
		return TranslatorResult::kBroken;
	for (int32 y = 0; y < fHeader.height; y++)
		Unpremultiply(sink.Row(y), size_t(fHeader.width));
	sink.Finish();
	return TranslatorResult::kOk;
}

}  // namespace

std::unique_ptr<PictureDecoder> OpenSvg(const uint8* data, size_t length, TranslatorResult* result)
{
	return OpenDecoder<SvgDecoder>(data, length, result);
}

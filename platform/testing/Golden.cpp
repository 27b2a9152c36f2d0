/*
 * Stores pictures as PNG files through cairo and compares a drawn picture with a stored reference.
 * MatchesGolden first looks at the environment: in update mode it writes the reference and stops
 * there. Otherwise it reads the reference, compares sizes, then compares pixels, and on failure
 * leaves evidence pictures in the build tree. Both directions pass through cairo's ARGB32 format,
 * whose pixels have the same layout as those in Pixels, so rows are copied without conversion.
 */
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "testing/Testing.h"

namespace gptest {

namespace {

int Channel(uint32 p, int shift)
{
	// Returned as a signed int so that the difference of two channels can go below zero before
	// std::abs.
	return int((p >> shift) & 0xff);
}

std::string GoldenPath(const std::string& folder, const std::string& name)
{
	return std::string(GP_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + ".png";
}

std::string EvidencePath(const std::string& name, const char* kind)
{
	return std::string(GP_BINARY_DIR) + "/tests/" + name + "." + kind + ".png";
}

}  // namespace

bool WritePng(const Pixels& pixels, const std::string& path)
{
	// An empty picture stops here, before the address of its first pixel is taken.
	if (pixels.width <= 0 || pixels.height <= 0)
		return false;
	cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
	cairo_surface_flush(s);
	unsigned char* data = cairo_image_surface_get_data(s);
	int stride = cairo_image_surface_get_stride(s);
	// Row by row, because cairo's stride may be wider than width * 4 bytes.
	for (int32 y = 0; y < pixels.height; y++)
		memcpy(data + size_t(y) * stride, &pixels.data[size_t(y) * pixels.width], size_t(pixels.width) * 4);
	// Tells cairo that the pixels were changed behind its back; without it, cairo may go on using
	// what it had cached.
	cairo_surface_mark_dirty(s);
	bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy(s);
	return ok;
}

bool ReadPng(const std::string& path, Pixels* pixels)
{
	cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
	// On failure cairo returns a surface in an error state, not null, and that one has to be
	// destroyed too.
	if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(s);
		return false;
	}
	cairo_surface_t* argb = s;
	// A PNG without alpha, for one, loads in another format. It is repainted into an ARGB32
	// surface so that the copy below can count on four bytes a pixel.
	if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
		argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
			cairo_image_surface_get_height(s));
		cairo_t* cr = cairo_create(argb);
		cairo_set_source_surface(cr, s, 0, 0);
		// SOURCE replaces the target's pixels, alpha included, instead of blending over them.
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint(cr);
		cairo_destroy(cr);
		cairo_surface_destroy(s);
	}
	cairo_surface_flush(argb);
	pixels->width = cairo_image_surface_get_width(argb);
	pixels->height = cairo_image_surface_get_height(argb);
	int stride = cairo_image_surface_get_stride(argb);
	const unsigned char* data = cairo_image_surface_get_data(argb);
	pixels->data.resize(size_t(pixels->width) * pixels->height);
	for (int32 y = 0; y < pixels->height; y++)
		memcpy(&pixels->data[size_t(y) * pixels->width], data + size_t(y) * stride,
			size_t(pixels->width) * 4);
	cairo_surface_destroy(argb);
	return true;
}

bool WriteWindowScreenshot(BWindow* window, const std::string& path)
{
	return WritePng(WindowPixels(window), path);
}

::testing::AssertionResult MatchesGolden(const Pixels& actual, const std::string& folder,
	const std::string& name, int tolerance)
{
	std::string golden = GoldenPath(folder, name);
	const char* update = getenv("GLIMMERPIX_UPDATE_GOLDEN");
	// Only the exact value "1" rewrites; "0", "true" or an empty value compares as usual.
	if (update != nullptr && strcmp(update, "1") == 0) {
		if (!WritePng(actual, golden))
			return ::testing::AssertionFailure() << "cannot write " << golden;
		return ::testing::AssertionSuccess() << "rewrote " << golden;
	}
	Pixels expected;
	if (!ReadPng(golden, &expected)) {
		WritePng(actual, EvidencePath(name, "actual"));
		return ::testing::AssertionFailure() << "no reference " << golden << " (the picture drawn is "
			<< EvidencePath(name, "actual") << "; GLIMMERPIX_UPDATE_GOLDEN=1 makes it the reference)";
	}
	// Has to come before the pixel loop: At() does no bounds check, and the loop reads both
	// pictures by the actual one's size.
	if (expected.width != actual.width || expected.height != actual.height) {
		WritePng(actual, EvidencePath(name, "actual"));
		return ::testing::AssertionFailure() << name << ": size " << actual.width << "x"
			<< actual.height << ", reference " << expected.width << "x" << expected.height;
	}
	Pixels diff = actual;
	int64 bad = 0;
	std::ostringstream first;
	for (int32 y = 0; y < actual.height; y++) {
		for (int32 x = 0; x < actual.width; x++) {
			uint32 a = actual.At(x, y), e = expected.At(x, y);
			int worst = 0;
			// The largest difference among the four channels, alpha included, decides. 0xff102030
			// against 0xff102433 differs by 0, 0, 4 and 3, so worst is 4 and fails a tolerance of
			// 2.
			for (int shift = 0; shift < 32; shift += 8)
				worst = std::max(worst, std::abs(Channel(a, shift) - Channel(e, shift)));
			bool off = worst > tolerance;
			// A differing pixel turns solid red, the others show the picture at half brightness.
			// The mask clears the lowest bit of each colour so that the shift cannot carry it into
			// the next channel: 0x102030 becomes 0x081018.
			diff.data[size_t(y) * diff.width + x] = off ? 0xffff0000u : 0xff000000u | ((a & 0xfefefe) >> 1);
			// bad goes up only for pixels that are off, and the text is written for the first of
			// them alone.
			if (off && bad++ == 0)
				first << std::hex << "(" << std::dec << x << ", " << y << "): 0x" << std::hex << a
					  << " against 0x" << e;
		}
	}
	if (bad == 0)
		return ::testing::AssertionSuccess();
	WritePng(actual, EvidencePath(name, "actual"));
	WritePng(diff, EvidencePath(name, "diff"));
	return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than "
		<< tolerance << "; first at " << first.str() << "; see " << EvidencePath(name, "diff");
}

}  // namespace gptest

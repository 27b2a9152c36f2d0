// Pixels match a reference decode. The reference is ImageMagick, run by the test into raw
// RGBA: it is built on the same family of libraries for some formats (libjpeg-turbo, libtiff,
// libwebp) and on its own decoders for others (PNG, GIF, BMP, TGA, PNM), so it catches a
// swapped channel, a wrong orientation, a lost alpha or a misplaced frame in ours. Files with an
// embedded colour profile or a gamma chunk are left out (see reference_unreliable).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "graphics/Bitmap.h"
#include "Manifest.h"
#include "testing/TempFolder.h"
#include "translation/TranslationUtils.h"

namespace {

// JPEG decoders may round the colour conversion and upsampling differently by a step or two.
constexpr int kTolerance = 3;
const char* const kConvert = "/usr/bin/convert";

// The formats whose pixels our own code lays out. TGA is GdkPixbuf's own work, and its loader
// differs from the reference on a few rare layouts (16-bit colour maps, grey with alpha), which
// is its to settle.
const std::set<std::string> kFormats = {"PNG", "JPEG", "GIF", "PNM", "WEBP", "TIFF", "BMP"};
// Files on which the reference and ours disagree and neither is known to be right.
const std::set<std::string> kUnsettled = {
	"image-tiff/images/miniswhite-1c-12b.tiff",  // ImageMagick shows a 12-bit white-is-zero sample inverted
	"image-tiff/depth/flower-minisblack-24.tif",  // 24-bit grey: ImageMagick is about 5 steps darker
	// ImageMagick widens channels narrower than 8 bits by shifting (4-bit 15 becomes 240, not 255).
	"image-rs/bmp/V3_A4_R4_G4_B4_Top_Down.bmp",
	"image-rs/bmp/V3_X4_R4_G4_B4_Top_Down.bmp",
	"image-rs/bmp/rgb16-231.bmp",
	"image-rs/bmp/rgba16-1924.bmp",
	// An alpha channel that is zero throughout: ImageMagick shows nothing, ours shows it opaque.
	"image-rs/bmp/V3_A1_R5_G5_B5_Top_Down.bmp",
	// Uncompressed 32-bit pixels with alpha in their top byte: ImageMagick drops it.
	"image-rs/bmp/V5_A8_R8_G8_B8_Rgb.bmp",
	// Pixels the runs leave unpainted: ImageMagick paints them a colour, ours leaves them clear.
	"image-rs/bmp/pal4rletrns.bmp",
	"pillow/bmpsuite-q/pal8rletrns.bmp",
	// ImageMagick misreads this OS/2 2.x palette; BmpTest checks ours against pal8.bmp.
	"pillow/bmpsuite-q/pal8os2v2.bmp",
};
// Colour under nearly transparent pixels carries almost nothing and loses precision in any
// premultiplied path, so it is compared only where alpha is at least this.
constexpr int kMinAlphaForColour = 64;

// Files with an embedded profile or a gamma chunk are left out: ImageMagick leaves profiles
// unapplied and corrects a PNG's gamma only when it is 1.0, where ours honours every gamma.
bool reference_unreliable(const ManifestRow& row)
{
	for (const char* mark : {"iCCP", "ICC", "gAMA"}) {
		if (row.notes.find(mark) != std::string::npos)
			return true;
	}
	return kUnsettled.count(row.path) != 0;
}

// ImageMagick's decode of the file, upright, as R, G, B, A bytes; empty when it cannot.
std::vector<uint8_t> reference_decode(const std::string& path, const std::string& format,
	const std::string& out)
{
	std::string input = format + ":" + path + "[0]";
	std::vector<const char*> args = {kConvert, input.c_str(), "-auto-orient"};
	if (format == "GIF") {
		args.push_back("-background");
		args.push_back("none");
		args.push_back("-flatten");
	}
	std::string output = "rgba:" + out;
	args.insert(args.end(), {"-depth", "8", output.c_str(), nullptr});
	pid_t pid = fork();
	if (pid == 0) {
		freopen("/dev/null", "w", stderr);
		execv(kConvert, const_cast<char* const*>(args.data()));
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return {};
	std::ifstream in(out, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The number of pixels that differ by more than the tolerance; colour is not compared where
// both are fully transparent.
size_t count_differences(const BBitmap& bitmap, const std::vector<uint8_t>& rgba, std::string* first)
{
	size_t bad = 0;
	const uint8_t* bits = static_cast<const uint8_t*>(bitmap.Bits());
	for (int32 y = 0; y < bitmap.Height(); y++) {
		const uint8_t* ours = bits + size_t(y) * size_t(bitmap.BytesPerRow());
		const uint8_t* theirs = rgba.data() + size_t(y) * size_t(bitmap.Width()) * 4;
		for (int32 x = 0; x < bitmap.Width(); x++, ours += 4, theirs += 4) {
			int da = abs(ours[3] - theirs[3]);
			bool clear = ours[3] < kMinAlphaForColour && theirs[3] < kMinAlphaForColour;
			int d = clear ? 0 : std::max({abs(ours[2] - theirs[0]), abs(ours[1] - theirs[1]), abs(ours[0] - theirs[2])});
			if (std::max(d, da) <= kTolerance)
				continue;
			if (bad++ == 0) {
				char text[128];
				snprintf(text, sizeof text, "(%d, %d): ours %d,%d,%d,%d reference %d,%d,%d,%d", x, y, ours[2],
					ours[1], ours[0], ours[3], theirs[0], theirs[1], theirs[2], theirs[3]);
				*first = text;
			}
		}
	}
	return bad;
}

TEST(ReferenceDecode, ValidFilesMatchImageMagick)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	if (access(kConvert, X_OK) != 0)
		GTEST_SKIP() << "no ImageMagick at " << kConvert << ": skipped";
	std::string dir = CorpusDir();
	gptest::TempFolder scratch("reference");
	std::string out = scratch / "ref.rgba";
	int compared = 0, noReference = 0;
	for (const ManifestRow& row : rows) {
		if (!row.valid || row.Optional() || !kFormats.count(row.format) || reference_unreliable(row))
			continue;
		std::string path = dir + "/" + row.path;
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		if (!bitmap)
			continue;  // whether it should decode is the corpus test's matter
		std::string format = row.format == "PNM" ? "" : row.format;
		std::vector<uint8_t> rgba = reference_decode(path, row.format == "PNM" ? "PNM" : format, out);
		if (rgba.size() != size_t(bitmap->Width()) * size_t(bitmap->Height()) * 4) {
			noReference++;
			continue;
		}
		compared++;
		std::string first;
		size_t bad = count_differences(*bitmap, rgba, &first);
		EXPECT_EQ(bad, 0u) << row.path << ": first at " << first;
	}
	printf("compared %d files with the reference; %d had no reference of the same size\n", compared,
		noReference);
	EXPECT_GT(compared, 0);
}

}  // namespace

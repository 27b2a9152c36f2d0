// Decoding in bands on several threads must give exactly what one decoder gives, on every
// JPEG of the corpus and on files made here for each way a band can start (a restart marker,
// a row start found by one pass, passing over the rows above), and must hand damaged files back
// to the single decoder.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Fixtures.h"
#include "Manifest.h"
#include "graphics/Bitmap.h"
#include "translation/JpegBands.h"
#include "translation/TranslationUtils.h"

namespace {

Bytes read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Whole {
	bool read = false;
	bool clean = false;  // no error and no warning
	int width = 0, height = 0;
	Bytes pixels;
};

Whole decode_whole(const Bytes& jpeg)
{
	Whole w;
	tjhandle h = tjInitDecompress();
	int subsampling, colorspace;
	if (tjDecompressHeader3(h, jpeg.data(), (unsigned long)jpeg.size(), &w.width, &w.height,
			&subsampling, &colorspace) == 0) {
		w.read = true;
		w.pixels.assign(size_t(w.width) * w.height * 4, 0);
		w.clean = tjDecompress2(h, jpeg.data(), (unsigned long)jpeg.size(), w.pixels.data(), w.width,
			w.width * 4, w.height, TJPF_BGRA, 0) == 0;
	}
	tjDestroy(h);
	return w;
}

JpegBandLimits forced(unsigned bands, JpegBandRoute route = JpegBandRoute::kAny)
{
	JpegBandLimits limits;
	limits.minPixels = 0;
	limits.minBlockRowsPerBand = 1;
	limits.maxBands = limits.maxBandsFromRestarts = limits.maxBandsFromRowStarts = bands;
	limits.route = route;
	return limits;
}

// Every band count from 2 to 5 with bands as thin as one row of blocks; the number of band
// decodes that were taken is added to *banded.
void expect_bands_match(const Bytes& jpeg, const std::string& name, int* banded,
	JpegBandRoute route = JpegBandRoute::kAny)
{
	Whole whole = decode_whole(jpeg);
	if (!whole.read)
		return;
	for (unsigned bands = 2; bands <= 5; bands++) {
		Bytes got(whole.pixels.size(), 0x5a);
		bool taken = DecodeJpegInBands(jpeg.data(), jpeg.size(), got.data(), size_t(whole.width) * 4,
			whole.width, whole.height, forced(bands, route));
		if (!taken)
			continue;
		(*banded)++;
		EXPECT_TRUE(whole.clean) << name << ": bands took a file one decoder finds damaged";
		EXPECT_TRUE(got == whole.pixels) << name << " in " << bands << " bands";
	}
}

// A picture with detail in every block and colour that changes across it, so that DC values
// and their predictions differ from row to row.
struct Made {
	int width, height;
	int components = 3;                         // 1: grey
	std::vector<std::pair<int, int>> sampling;  // h, v of each component
	int restartMcus = 0, restartRows = 0;
	bool optimize = false;
	int quality = 90;
};

Bytes make_jpeg(const Made& m)
{
	jpeg_compress_struct c;
	jpeg_error_mgr err;
	c.err = jpeg_std_error(&err);
	jpeg_create_compress(&c);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&c, &buffer, &size);
	c.image_width = JDIMENSION(m.width);
	c.image_height = JDIMENSION(m.height);
	c.input_components = m.components;
	c.in_color_space = m.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
	jpeg_set_defaults(&c);
	jpeg_set_quality(&c, m.quality, TRUE);
	int i = 0;
	for (auto [h, v] : m.sampling) {
		c.comp_info[i].h_samp_factor = h;
		c.comp_info[i].v_samp_factor = v;
		i++;
	}
	c.restart_interval = unsigned(m.restartMcus);
	c.restart_in_rows = m.restartRows;
	c.optimize_coding = m.optimize;
	jpeg_start_compress(&c, TRUE);
	Bytes row(size_t(m.width) * 3);
	uint32_t noise = 12345;
	while (c.next_scanline < c.image_height) {
		int y = int(c.next_scanline);
		for (int x = 0; x < m.width * m.components; x++) {
			noise = noise * 1103515245u + 12345u;
			int wave = (x * 7 + y * 3 + (x * y) / 97) % 256;
			row[size_t(x)] = uint8_t(std::min(255, std::max(0, wave + int(noise >> 27) - 16)));
		}
		JSAMPROW rows[1] = {row.data()};
		jpeg_write_scanlines(&c, rows, 1);
	}
	jpeg_finish_compress(&c);
	jpeg_destroy_compress(&c);
	Bytes out(buffer, buffer + size);
	free(buffer);
	return out;
}

// The same coefficients written again, losslessly: with a restart marker every `rows` rows of
// blocks, or progressive (which one decoder reads whole).
Bytes transcode(const Bytes& jpeg, int restartRows, bool progressive)
{
	jpeg_decompress_struct in;
	jpeg_compress_struct out;
	jpeg_error_mgr inErr, outErr;
	in.err = jpeg_std_error(&inErr);
	out.err = jpeg_std_error(&outErr);
	jpeg_create_decompress(&in);
	jpeg_create_compress(&out);
	jpeg_mem_src(&in, jpeg.data(), (unsigned long)jpeg.size());
	jpeg_save_markers(&in, JPEG_APP0 + 1, 0xffff);
	jpeg_read_header(&in, TRUE);
	jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
	unsigned char* buffer = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest(&out, &buffer, &size);
	jpeg_copy_critical_parameters(&in, &out);
	out.restart_in_rows = restartRows;
	if (progressive)
		jpeg_simple_progression(&out);
	jpeg_write_coefficients(&out, coefficients);
	for (jpeg_saved_marker_ptr m = in.marker_list; m; m = m->next)
		jpeg_write_marker(&out, m->marker, m->data, m->data_length);
	jpeg_finish_compress(&out);
	jpeg_destroy_compress(&out);
	jpeg_finish_decompress(&in);
	jpeg_destroy_decompress(&in);
	Bytes result(buffer, buffer + size);
	free(buffer);
	return result;
}

// Offsets of the restart markers in the data.
std::vector<size_t> restart_markers(const Bytes& jpeg)
{
	std::vector<size_t> at;
	for (size_t i = 0; i + 1 < jpeg.size(); i++) {
		if (jpeg[i] == 0xff && jpeg[i + 1] >= 0xd0 && jpeg[i + 1] <= 0xd7)
			at.push_back(i);
	}
	return at;
}

Bytes with_orientation(Bytes jpeg, int orientation)
{
	Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
	Bytes tiff = MakeExif(orientation, true);
	exif.insert(exif.end(), tiff.begin(), tiff.end());
	Bytes app1 = {0xff, 0xe1, uint8_t((exif.size() + 2) >> 8), uint8_t(exif.size() + 2)};
	app1.insert(app1.end(), exif.begin(), exif.end());
	jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
	return jpeg;
}

}  // namespace

TEST(JpegBands, MatchOneDecoderOnEveryCorpusJpeg)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	int files = 0, banded = 0;
	for (const ManifestRow& row : rows) {
		if (row.format != "JPEG")
			continue;
		files++;
		expect_bands_match(read_file(CorpusDir() + "/" + row.path), row.path, &banded);
	}
	printf("JPEG bands: %d files, %d band decodes compared\n", files, banded);
	EXPECT_GT(banded, 0);
}

// Each kind of file by the way its bands start, with every band count; sizes that are no
// multiple of a row of blocks, restart intervals that do and do not line up with rows.
TEST(JpegBands, EachRouteMatchesOneDecoder)
{
	struct Case {
		const char* name;
		Made made;
		JpegBandRoute route;
	} cases[] = {
		{"4:2:0", {701, 533, 3, {{2, 2}, {1, 1}, {1, 1}}}, JpegBandRoute::kRowStarts},
		{"4:2:2", {650, 401, 3, {{2, 1}, {1, 1}, {1, 1}}}, JpegBandRoute::kRowStarts},
		{"4:4:4, own tables", {517, 300, 3, {{1, 1}, {1, 1}, {1, 1}}, 0, 0, true},
			JpegBandRoute::kRowStarts},
		{"4:4:0", {400, 389, 3, {{1, 2}, {1, 1}, {1, 1}}}, JpegBandRoute::kRowStarts},
		{"grey", {333, 411, 1, {{1, 1}}}, JpegBandRoute::kRowStarts},
		{"grey sampled 2x2", {333, 411, 1, {{2, 2}}}, JpegBandRoute::kRowStarts},
		{"4:2:0, a marker each row", {701, 533, 3, {{2, 2}, {1, 1}, {1, 1}}, 0, 1},
			JpegBandRoute::kRestarts},
		{"4:2:0, a marker every 7 MCUs", {701, 533, 3, {{2, 2}, {1, 1}, {1, 1}}, 7},
			JpegBandRoute::kRestarts},
		{"4:2:2, a marker every 3 rows", {650, 401, 3, {{2, 1}, {1, 1}, {1, 1}}, 0, 3},
			JpegBandRoute::kRestarts},
		{"4:4:4, a marker every 100 MCUs", {517, 300, 3, {{1, 1}, {1, 1}, {1, 1}}, 100, 0, true},
			JpegBandRoute::kRestarts},
		{"grey, a marker every 5 MCUs", {333, 411, 1, {{1, 1}}, 5}, JpegBandRoute::kRestarts},
		// One interval of several rows and a bit: few rows begin one, the bands pass over.
		{"4:2:0, a marker every 101 MCUs", {701, 533, 3, {{2, 2}, {1, 1}, {1, 1}}, 101},
			JpegBandRoute::kRereading},
	};
	for (const Case& c : cases) {
		Bytes jpeg = make_jpeg(c.made);
		EXPECT_EQ(restart_markers(jpeg).empty(), c.made.restartMcus == 0 && c.made.restartRows == 0)
			<< c.name;
		int banded = 0;
		expect_bands_match(jpeg, c.name, &banded, c.route);
		EXPECT_EQ(banded, 4) << c.name << ": not every band count was taken by its route";
		// Whatever takes them by default gives the same.
		banded = 0;
		expect_bands_match(jpeg, c.name, &banded);
		EXPECT_EQ(banded, 4) << c.name;
	}
}

// The translator's pictures of the same coefficients with restart markers, without them and
// progressive (one decoder) are the same, EXIF orientation included, at a size that bands.
TEST(JpegBands, TheTranslatorShowsTheSamePictureByEveryRoute)
{
	Bytes plain = make_jpeg({2100, 2050, 3, {{2, 2}, {1, 1}, {1, 1}}});
	for (int orientation : {1, 6}) {
		Bytes base = with_orientation(plain, orientation);
		Bytes progressive = transcode(base, 0, true);
		BBitmap* one = BTranslationUtils::GetBitmap(progressive.data(), progressive.size());
		ASSERT_NE(one, nullptr);
		for (int rows : {0, 2}) {
			Bytes file = rows ? transcode(base, rows, false) : base;
			ASSERT_EQ(restart_markers(file).empty(), rows == 0);
			BBitmap* banded = BTranslationUtils::GetBitmap(file.data(), file.size());
			ASSERT_NE(banded, nullptr);
			ASSERT_EQ(banded->BitsLength(), one->BitsLength());
			EXPECT_EQ(banded->Bounds().Width(), one->Bounds().Width());
			EXPECT_EQ(0, memcmp(banded->Bits(), one->Bits(), size_t(one->BitsLength())))
				<< "orientation " << orientation << ", markers every " << rows << " rows";
			delete banded;
		}
		delete one;
	}
}

TEST(JpegBands, DamageGoesBackToOneDecoder)
{
	Bytes jpeg = MakeJpeg();
	int banded = 0;
	expect_bands_match(jpeg, "fixture", &banded);
	EXPECT_GT(banded, 0);
	Bytes plain = make_jpeg({701, 533, 3, {{2, 2}, {1, 1}, {1, 1}}});
	Bytes marked = make_jpeg({701, 533, 3, {{2, 2}, {1, 1}, {1, 1}}, 0, 1});
	std::vector<size_t> markers = restart_markers(marked);
	ASSERT_GT(markers.size(), 20u);
	// Each damaged file, and whether the damage is within the rows (a decoder of a band meets
	// it); a flipped byte may leave valid codes that only end in leftover bytes after the last
	// row, where one decoder says so after giving the same rows.
	struct Bad {
		std::string name;
		Bytes file;
		bool inRows;
	};
	std::vector<Bad> bad;
	for (const Bytes* file : {&jpeg, &plain, &marked}) {
		// Cut in the middle of the picture data, and a flipped byte in it.
		bad.push_back({"cut", Bytes(file->begin(), file->begin() + long(file->size() * 2 / 3)), true});
		Bytes flipped = *file;
		flipped[file->size() / 2] ^= 0x5a;
		bad.push_back({"flipped", flipped, false});
	}
	// A marker out of turn, a marker gone, and the data of one interval cut short.
	Bytes turn = marked;
	turn[markers[markers.size() / 2] + 1] ^= 1;
	bad.push_back({"marker out of turn", turn, true});
	Bytes gone = marked;
	gone.erase(gone.begin() + long(markers[10]), gone.begin() + long(markers[10]) + 2);
	bad.push_back({"marker gone", gone, true});
	Bytes shortened = marked;
	shortened.erase(shortened.begin() + long(markers[15]) - 20, shortened.begin() + long(markers[15]));
	bad.push_back({"interval cut short", shortened, true});
	for (const auto& [name, file, inRows] : bad) {
		Whole whole = decode_whole(file);
		for (JpegBandRoute route : {JpegBandRoute::kAny, JpegBandRoute::kRestarts,
				 JpegBandRoute::kRowStarts, JpegBandRoute::kRereading}) {
			for (unsigned bands : {2u, 4u}) {
				Bytes got(whole.pixels.size(), 0);
				bool taken = DecodeJpegInBands(file.data(), file.size(), got.data(),
					size_t(whole.width) * 4, whole.width, whole.height, forced(bands, route));
				if (!whole.clean && inRows) {
					EXPECT_FALSE(taken) << name << " in " << bands << " bands";
				}
				if (taken) {
					EXPECT_TRUE(got == whole.pixels) << name << " in " << bands << " bands";
				}
			}
		}
	}
	// No bytes at all: nothing is taken.
	EXPECT_FALSE(DecodeJpegInBands(nullptr, 0, nullptr, 0, 0, 0));
}

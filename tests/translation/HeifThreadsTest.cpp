// HEIF pictures decode on the threads their caller may use: a decode ahead of need (a quiet
// thread) starts none for a small picture, although the decoder lives in a loaded module. Grids
// (a picture made of tiles, each coded on its own) decode the same on every thread count, the
// same as libheif's own decoders give, and a broken tile costs the whole picture. The grid files
// are put together here from tiles libheif's encoders make.
#include <gtest/gtest.h>

#include <dirent.h>
#include <libheif/heif.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "graphics/Bitmap.h"
#include "support/BandPool.h"
#include "translation/TranslationUtils.h"

namespace {

constexpr int kTile = 32;
constexpr int kColumns = 3;
constexpr int kRows = 2;
// A flat colour per tile, so that a tile put in the wrong place shows.
constexpr uint8_t kTileColours[kRows * kColumns][3] = {
	{220, 30, 30}, {30, 200, 40}, {40, 40, 210}, {230, 230, 230}, {230, 200, 20}, {20, 20, 20}};

void put16(Bytes& out, uint32_t value)
{
	out.push_back(uint8_t(value >> 8));
	out.push_back(uint8_t(value));
}

void put32(Bytes& out, uint32_t value)
{
	put16(out, value >> 16);
	put16(out, value & 0xFFFF);
}

void put_type(Bytes& out, const char* type)
{
	out.insert(out.end(), type, type + 4);
}

Bytes box(const char* type, const Bytes& payload)
{
	Bytes out;
	put32(out, uint32_t(payload.size() + 8));
	put_type(out, type);
	out.insert(out.end(), payload.begin(), payload.end());
	return out;
}

Bytes full_box(const char* type, uint8_t version, uint32_t flags, const Bytes& payload)
{
	Bytes body;
	put32(body, uint32_t(version) << 24 | flags);
	body.insert(body.end(), payload.begin(), payload.end());
	return box(type, body);
}

// The first box of this type in [begin, end), children of full boxes included: its whole bytes.
bool find_box(const Bytes& file, size_t begin, size_t end, const char* type, size_t* at,
	size_t* size)
{
	static const char* const kParents[] = {"meta", "iprp", "ipco"};
	while (end - begin >= 8) {
		size_t length = size_t(file[begin]) << 24 | size_t(file[begin + 1]) << 16
			| size_t(file[begin + 2]) << 8 | file[begin + 3];
		if (length < 8 || length > end - begin)
			return false;
		if (memcmp(&file[begin + 4], type, 4) == 0) {
			*at = begin;
			*size = length;
			return true;
		}
		for (const char* parent : kParents)
			if (memcmp(&file[begin + 4], parent, 4) == 0) {
				size_t children = begin + 8 + (strcmp(parent, "meta") == 0 ? 4 : 0);
				if (find_box(file, children, begin + length, type, at, size))
					return true;
			}
		begin += length;
	}
	return false;
}

// One tile coded by libheif: its codec configuration box and its coded data.
struct Tile {
	Bytes config;
	Bytes data;
};

// A picture of one colour with a little grain (so that the coder has work on every row), coded
// by libheif; empty without an encoder for the codec.
Bytes encode(bool av1, int width, int height, const uint8_t colour[3])
{
	Bytes rgb(size_t(width) * height * 3);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			for (int c = 0; c < 3; c++)
				rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(colour[c] + ((x * 7 + y * 13 + c) % 5) - 2);
	return EncodeHeif(av1, width, height, rgb, 90);
}

Tile make_tile(bool av1, const uint8_t colour[3])
{
	Bytes file = encode(av1, kTile, kTile, colour);
	Tile tile;
	size_t at = 0, size = 0;
	if (find_box(file, 0, file.size(), av1 ? "av1C" : "hvcC", &at, &size))
		tile.config.assign(file.begin() + long(at), file.begin() + long(at + size));
	// A file of one picture holds nothing but that picture's data.
	if (find_box(file, 0, file.size(), "mdat", &at, &size))
		tile.data.assign(file.begin() + long(at + 8), file.begin() + long(at + size));
	return tile;
}

// A grid of kColumns x kRows tiles of kTile pixels, as its primary picture. `broken` >= 0 spoils
// that tile's first unit length so that its data ends inside it.
Bytes make_grid(bool av1, int broken = -1)
{
	const int tiles = kRows * kColumns;
	std::vector<Tile> coded;
	for (int t = 0; t < tiles; t++) {
		coded.push_back(make_tile(av1, kTileColours[t]));
		if (coded.back().config.empty() || coded.back().data.empty())
			return {};
	}
	if (broken >= 0)
		for (int i = 0; i < 4; i++)
			coded[size_t(broken)].data[size_t(i)] = 0xFF;
	const char* codec = av1 ? "av01" : "hvc1";

	Bytes ftyp;
	put_type(ftyp, av1 ? "avif" : "heic");
	put32(ftyp, 0);
	for (const char* brand : {"mif1", av1 ? "avif" : "heic", "miaf"})
		put_type(ftyp, brand);

	Bytes hdlr;
	put32(hdlr, 0);  // pre_defined
	put_type(hdlr, "pict");
	for (int i = 0; i < 3; i++)
		put32(hdlr, 0);
	hdlr.push_back(0);
	Bytes pitm;
	put16(pitm, 1);  // item 1 is the grid, items 2... its tiles
	Bytes entries;
	put16(entries, uint16_t(tiles + 1));
	for (int item = 1; item <= tiles + 1; item++) {
		Bytes infe;
		put16(infe, uint16_t(item));
		put16(infe, 0);
		put_type(infe, item == 1 ? "grid" : codec);
		infe.push_back(0);
		Bytes one = full_box("infe", 2, item == 1 ? 0 : 1, infe);  // tiles hidden
		entries.insert(entries.end(), one.begin(), one.end());
	}
	Bytes dimg;
	put16(dimg, 1);
	put16(dimg, uint16_t(tiles));
	for (int t = 0; t < tiles; t++)
		put16(dimg, uint16_t(t + 2));
	Bytes iref = box("dimg", dimg);

	// Properties: 1 the grid's size, 2 a tile's size, 3... each tile's codec configuration.
	auto ispe = [](uint32_t width, uint32_t height) {
		Bytes size;
		put32(size, width);
		put32(size, height);
		return full_box("ispe", 0, 0, size);
	};
	Bytes ipco = ispe(kColumns * kTile, kRows * kTile);
	Bytes tileSize = ispe(kTile, kTile);
	ipco.insert(ipco.end(), tileSize.begin(), tileSize.end());
	for (const Tile& tile : coded)
		ipco.insert(ipco.end(), tile.config.begin(), tile.config.end());
	Bytes ipma;
	put32(ipma, uint32_t(tiles + 1));
	put16(ipma, 1);
	ipma.push_back(1);
	ipma.push_back(1);
	for (int t = 0; t < tiles; t++) {
		put16(ipma, uint16_t(t + 2));
		ipma.push_back(2);
		ipma.push_back(0x80 | uint8_t(3 + t));  // essential
		ipma.push_back(2);
	}
	Bytes iprp = box("ipco", ipco);
	Bytes association = full_box("ipma", 0, 0, ipma);
	iprp.insert(iprp.end(), association.begin(), association.end());
	iprp = box("iprp", iprp);

	// The grid's description, then each tile's data, in one mdat; iloc points at them.
	Bytes grid = {0, 0, uint8_t(kRows - 1), uint8_t(kColumns - 1)};
	put16(grid, kColumns * kTile);
	put16(grid, kRows * kTile);
	std::vector<const Bytes*> items = {&grid};
	for (const Tile& tile : coded)
		items.push_back(&tile.data);
	auto meta_with = [&](uint32_t dataStart) {
		Bytes iloc = {0x44, 0x00};  // offsets and lengths of four bytes, no base offset
		put16(iloc, uint16_t(items.size()));
		uint32_t offset = dataStart;
		for (size_t i = 0; i < items.size(); i++) {
			put16(iloc, uint16_t(i + 1));
			put16(iloc, 0);
			put16(iloc, 1);
			put32(iloc, offset);
			put32(iloc, uint32_t(items[i]->size()));
			offset += uint32_t(items[i]->size());
		}
		Bytes meta = full_box("hdlr", 0, 0, hdlr);
		for (const Bytes& part : {full_box("pitm", 0, 0, pitm), full_box("iloc", 0, 0, iloc),
				 full_box("iinf", 0, 0, entries), full_box("iref", 0, 0, iref), iprp})
			meta.insert(meta.end(), part.begin(), part.end());
		return full_box("meta", 0, 0, meta);
	};
	Bytes head = box("ftyp", ftyp);
	size_t metaSize = meta_with(0).size();
	Bytes meta = meta_with(uint32_t(head.size() + metaSize + 8));
	Bytes mdat;
	for (const Bytes* item : items)
		mdat.insert(mdat.end(), item->begin(), item->end());
	Bytes file = head;
	file.insert(file.end(), meta.begin(), meta.end());
	Bytes data = box("mdat", mdat);
	file.insert(file.end(), data.begin(), data.end());
	return file;
}

// Decodes bytes on a thread of its own, quiet (a decode ahead of need: one thread for a picture
// this small) or not (every thread the pool has); the bitmap, or nullptr.
std::unique_ptr<BBitmap> decode(const Bytes& file, bool quiet)
{
	std::unique_ptr<BBitmap> bitmap;
	std::thread([&] {
		const std::atomic<bool> flag{true};
		if (quiet)
			band_pool::SetThreadQuiet(&flag);
		bitmap.reset(BTranslationUtils::GetBitmap(file.data(), file.size()));
		band_pool::SetThreadQuiet(nullptr);
	}).join();
	return bitmap;
}

// libheif's own decoder of that name, into R, G, B rows, the tiles one after the other.
Bytes libheif_rgb(const Bytes& file, const char* decoder)
{
	Bytes rgb;
	heif_context* context = heif_context_alloc();
	heif_image_handle* handle = nullptr;
	heif_image* image = nullptr;
	heif_decoding_options* options = heif_decoding_options_alloc();
	options->decoder_id = decoder;
	heif_context_set_max_decoding_threads(context, 0);
	if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code == heif_error_Ok
		&& heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
		&& heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
			   options).code == heif_error_Ok) {
		int stride = 0;
		const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
		int width = heif_image_get_width(image, heif_channel_interleaved);
		int height = heif_image_get_height(image, heif_channel_interleaved);
		for (int y = 0; y < height; y++)
			rgb.insert(rgb.end(), plane + y * stride, plane + y * stride + width * 3);
		heif_image_release(image);
	}
	heif_decoding_options_free(options);
	if (handle != nullptr)
		heif_image_handle_release(handle);
	heif_context_free(context);
	return rgb;
}

Bytes rgb_of(const BBitmap& bitmap)
{
	Bytes rgb;
	int width = int(bitmap.Bounds().IntegerWidth()) + 1;
	int height = int(bitmap.Bounds().IntegerHeight()) + 1;
	for (int y = 0; y < height; y++) {
		const auto* row = static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow());
		for (int x = 0; x < width; x++) {
			rgb.push_back(row[x * 4 + 2]);
			rgb.push_back(row[x * 4 + 1]);
			rgb.push_back(row[x * 4]);
		}
	}
	return rgb;
}

int thread_count()
{
	int threads = 0;
	if (DIR* tasks = opendir("/proc/self/task")) {
		while (dirent* entry = readdir(tasks))
			threads += entry->d_name[0] != '.';
		closedir(tasks);
	}
	return threads;
}

// Without the program's pool handed to the module, the module's own copy of the pool would not
// see the quiet flag and would start its workers for the picture's rows, and the codec would
// take every core.
TEST(HeifThreads, ADecodeAheadOfNeedStartsNoThread)
{
	const uint8_t grey[3] = {128, 128, 128};
	Bytes file = encode(false, 1024, 512, grey);
	if (file.empty())
		GTEST_SKIP() << "no HEVC encoder in this libheif";
	Bytes small = MakeHeif(false);
	ASSERT_TRUE(decode(small, true));  // loads the module and its libraries
	int before = thread_count();
	ASSERT_GT(before, 0);
	std::unique_ptr<BBitmap> bitmap = decode(file, true);
	ASSERT_TRUE(bitmap);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 1023, 511));
	EXPECT_EQ(thread_count(), before);
}

struct Codec {
	const char* name;
	bool av1;
	const char* libheifDecoder;  // libheif's own decoder of the codec
};

class HeifGrid : public ::testing::TestWithParam<Codec> {};

TEST_P(HeifGrid, DecodesTheSameOnOneThreadAndOnMany)
{
	Bytes file = make_grid(GetParam().av1);
	if (file.empty())
		GTEST_SKIP() << "no " << GetParam().name << " encoder in this libheif";
	std::unique_ptr<BBitmap> one = decode(file, true);
	ASSERT_TRUE(one);
	ASSERT_EQ(one->Bounds(), BRect(0, 0, kColumns * kTile - 1, kRows * kTile - 1));
	Bytes rgb = rgb_of(*one);
	EXPECT_EQ(libheif_rgb(file, GetParam().libheifDecoder), rgb);
	// Tiles decoded side by side went to each other's places in most decodes: a few rounds.
	for (int round = 0; round < 8; round++) {
		std::unique_ptr<BBitmap> many = decode(file, false);
		ASSERT_TRUE(many);
		ASSERT_EQ(many->Bounds(), one->Bounds());
		EXPECT_EQ(rgb_of(*many), rgb) << "round " << round;
	}
	// Each tile in its place: the middle of each has its colour, within what the coder loses.
	for (int t = 0; t < kRows * kColumns; t++) {
		int x = (t % kColumns) * kTile + kTile / 2, y = (t / kColumns) * kTile + kTile / 2;
		const uint8_t* pixel = &rgb[size_t(y * kColumns * kTile + x) * 3];
		for (int c = 0; c < 3; c++)
			EXPECT_NEAR(pixel[c], kTileColours[t][c], 24) << "tile " << t << " channel " << c;
	}
}

TEST_P(HeifGrid, ABrokenTileCostsThePicture)
{
	for (int broken : {0, kRows * kColumns - 1}) {
		Bytes file = make_grid(GetParam().av1, broken);
		if (file.empty())
			GTEST_SKIP() << "no " << GetParam().name << " encoder in this libheif";
		for (bool quiet : {true, false}) {
			TranslatorResult result = TranslatorResult::kOk;
			std::unique_ptr<BBitmap> bitmap;
			std::thread([&] {
				const std::atomic<bool> flag{true};
				if (quiet)
					band_pool::SetThreadQuiet(&flag);
				bitmap.reset(BTranslationUtils::GetBitmap(file.data(), file.size(), nullptr, &result));
				band_pool::SetThreadQuiet(nullptr);
			}).join();
			EXPECT_FALSE(bitmap) << "tile " << broken << (quiet ? ", one thread" : ", many");
			EXPECT_EQ(result, TranslatorResult::kBroken) << "tile " << broken;
		}
	}
}

const Codec kCodecs[] = {{"HEVC", false, "libde265"}, {"AV1", true, "dav1d"}};

INSTANTIATE_TEST_SUITE_P(Codecs, HeifGrid, ::testing::ValuesIn(kCodecs),
	[](const ::testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

}  // namespace

// The PNG translator's two routes give the same result and the same pixels: on PNGs written
// here sample by sample (every filter, 8 and 16 bits, keys and palettes, odd widths), on
// damaged ones (which the whole route must decline), and on every PNG of the shared corpus;
// and from a mapping of the file, whose pages the whole route lets go of as it inflates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Bitmap.h"
#include "Manifest.h"
#include "support/BandPool.h"
#include "testing/TempFolder.h"
#include "translation/FileBytes.h"
#include "translation/PixelSink.h"
#include "translation/PngRoutes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
	TranslatorResult result = TranslatorResult::kNotMine;
	Bytes pixels;  // B, G, R, A rows without padding
};

Outcome decode(const uint8_t* data, size_t length, PngRoute route)
{
	Outcome o;
	std::unique_ptr<PictureDecoder> decoder = OpenPngRoute(data, length, route, &o.result);
	if (!decoder)
		return o;
	const PictureHeader& h = decoder->Header();
	int32 w, ht;
	UprightSize(h.width, h.height, h.orientation, &w, &ht);
	BBitmap bitmap(BRect(0, 0, float(w - 1), float(ht - 1)), h.hasAlpha ? B_RGBA32 : B_RGB32);
	if (bitmap.InitCheck() != B_OK) {
		o.result = TranslatorResult::kCannotRead;
		return o;
	}
	o.result = decoder->Decode(&bitmap);
	if (o.result != TranslatorResult::kOk)
		return o;
	const uint8_t* bits = static_cast<const uint8_t*>(bitmap.Bits());
	for (int32 y = 0; y < ht; y++)
		o.pixels.insert(o.pixels.end(), bits + size_t(y) * bitmap.BytesPerRow(), bits + size_t(y) * bitmap.BytesPerRow() + size_t(w) * 4);
	return o;
}

Outcome decode(const Bytes& png, PngRoute route)
{
	return decode(png.data(), png.size(), route);
}

// What a PNG holds, sample by sample.
struct Picture {
	uint32_t width = 0, height = 0;
	uint8_t depth = 8, colorType = 2;
	std::vector<uint16_t> samples;  // channels per pixel, rows top down
	Bytes palette;                  // R, G, B entries
	Bytes trns;                     // the tRNS chunk's data, as stored
	Bytes iccp;                     // a profile, stored compressed when given
	uint32_t gama = 0;
	int idatParts = 1;
	bool emptyIdats = false;  // an IDAT of no bytes before each part

	int Channels() const { return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1; }
	size_t PixelBytes() const { return size_t(Channels()) * depth / 8; }
};

void put32(Bytes& b, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		b.push_back(uint8_t(v >> shift));
}

void chunk(Bytes& png, const char* type, const Bytes& data)
{
	put32(png, uint32_t(data.size()));
	size_t start = png.size();
	png.insert(png.end(), type, type + 4);
	png.insert(png.end(), data.begin(), data.end());
	put32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

Bytes deflated(const Bytes& data)
{
	uLongf length = compressBound(uLong(data.size()));
	Bytes out(length);
	compress2(out.data(), &length, data.data(), uLong(data.size()), 6);
	out.resize(length);
	return out;
}

uint8_t predict(int filter, int a, int b, int c)
{
	switch (filter) {
		case 1: return uint8_t(a);
		case 2: return uint8_t(b);
		case 3: return uint8_t((a + b) / 2);
		case 4: {
			int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
			return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
		}
		default: return 0;
	}
}

// The rows as stored: row y filtered with filter y % 5 (or `filter` when given).
Bytes filtered_rows(const Picture& p, int filter = -1)
{
	size_t rowBytes = p.width * p.PixelBytes(), bpp = p.PixelBytes();
	Bytes raw, prev(rowBytes, 0), out;
	for (uint32_t y = 0; y < p.height; y++) {
		Bytes row;
		for (size_t i = 0; i < p.width * size_t(p.Channels()); i++) {
			uint16_t s = p.samples[y * p.width * p.Channels() + i];
			if (p.depth == 16)
				row.push_back(uint8_t(s >> 8));
			row.push_back(uint8_t(s));
		}
		int f = filter >= 0 ? filter : int(y % 5);
		out.push_back(uint8_t(f));
		for (size_t i = 0; i < rowBytes; i++) {
			int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
			out.push_back(uint8_t(row[i] - predict(f, a, prev[i], c)));
		}
		prev = row;
	}
	return out;
}

Bytes encode_stream(const Picture& p, const Bytes& zlibStream, bool end = true)
{
	Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	Bytes ihdr;
	put32(ihdr, p.width);
	put32(ihdr, p.height);
	ihdr.insert(ihdr.end(), {p.depth, p.colorType, 0, 0, 0});
	chunk(png, "IHDR", ihdr);
	if (p.gama) {
		Bytes g;
		put32(g, p.gama);
		chunk(png, "gAMA", g);
	}
	if (!p.iccp.empty()) {
		Bytes data = {'t', 'e', 's', 't', 0, 0};
		Bytes z = deflated(p.iccp);
		data.insert(data.end(), z.begin(), z.end());
		chunk(png, "iCCP", data);
	}
	if (!p.palette.empty())
		chunk(png, "PLTE", p.palette);
	if (!p.trns.empty())
		chunk(png, "tRNS", p.trns);
	size_t part = (zlibStream.size() + p.idatParts - 1) / p.idatParts;
	for (size_t at = 0; at < zlibStream.size(); at += part) {
		if (p.emptyIdats)
			chunk(png, "IDAT", {});
		chunk(png, "IDAT", Bytes(zlibStream.begin() + at, zlibStream.begin() + std::min(zlibStream.size(), at + part)));
	}
	if (end)
		chunk(png, "IEND", {});
	return png;
}

Bytes encode(const Picture& p)
{
	return encode_stream(p, deflated(filtered_rows(p)));
}

// Noise, with every seventh pixel the key colour and every fifth one that differs from it in
// the last bit only.
Picture noise(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, std::vector<uint16_t> key = {})
{
	Picture p;
	p.width = width;
	p.height = height;
	p.depth = depth;
	p.colorType = colorType;
	uint32_t seed = width * 7919 + height * 31 + depth + colorType;
	uint32_t max = colorType == 3 ? 255 : (1u << depth) - 1;
	for (uint32_t i = 0; i < width * height; i++) {
		for (int c = 0; c < p.Channels(); c++) {
			seed = seed * 1664525u + 1013904223u;
			uint16_t s = uint16_t((seed >> 8) & max);
			if (!key.empty() && i % 7 == 3)
				s = key[c];
			else if (!key.empty() && i % 5 == 1)
				s = uint16_t(key[c] ^ (c == 0 ? 1 : 0));
			p.samples.push_back(s);
		}
	}
	for (uint16_t k : key)
		p.trns.insert(p.trns.end(), {uint8_t(k >> 8), uint8_t(k)});
	return p;
}

Picture palette_noise(uint32_t width, uint32_t height)
{
	Picture p = noise(width, height, 8, 3);
	// 250 entries: the indices above them are out of range, and are shown black.
	for (int i = 0; i < 250; i++)
		p.palette.insert(p.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
	for (int i = 0; i < 100; i++)
		p.trns.push_back(uint8_t(i * 2));
	return p;
}

// The B, G, R, A bytes a picture shows, straight from its samples.
Bytes expected(const Picture& p)
{
	Bytes out;
	int shift = p.depth - 8;
	bool key = !p.trns.empty() && p.colorType != 3;
	auto key_at = [&](int c) { return uint16_t(p.trns[2 * c] << 8 | p.trns[2 * c + 1]); };
	for (uint32_t i = 0; i < p.width * p.height; i++) {
		const uint16_t* s = &p.samples[i * p.Channels()];
		uint8_t r, g, b, a = 255;
		if (p.colorType == 3) {
			bool in = s[0] < p.palette.size() / 3;
			r = in ? p.palette[3 * s[0]] : 0;
			g = in ? p.palette[3 * s[0] + 1] : 0;
			b = in ? p.palette[3 * s[0] + 2] : 0;
			a = s[0] < p.trns.size() ? p.trns[s[0]] : 255;
		} else if (p.colorType == 0 || p.colorType == 4) {
			r = g = b = uint8_t(s[0] >> shift);
			if (p.colorType == 4)
				a = uint8_t(s[1] >> shift);
			if (key && s[0] == key_at(0))
				a = 0;
		} else {
			r = uint8_t(s[0] >> shift);
			g = uint8_t(s[1] >> shift);
			b = uint8_t(s[2] >> shift);
			if (p.colorType == 6)
				a = uint8_t(s[3] >> shift);
			if (key && s[0] == key_at(0) && s[1] == key_at(1) && s[2] == key_at(2))
				a = 0;
		}
		out.insert(out.end(), {b, g, r, a});
	}
	return out;
}

void expect_same(const Outcome& whole, const Outcome& stream, const std::string& what)
{
	EXPECT_EQ(int(whole.result), int(stream.result)) << what;
	EXPECT_TRUE(whole.pixels == stream.pixels) << what << ": pixels differ";
}

struct Case {
	const char* name;
	Picture picture;
};

std::vector<Case> valid_cases()
{
	std::vector<Case> cases = {
		{"rgb8 width 1", noise(1, 11, 8, 2)},
		{"rgb8 odd width, 3 IDATs", noise(13, 12, 8, 2)},
		{"rgba8", noise(17, 10, 8, 6)},
		{"grey8", noise(9, 10, 8, 0)},
		{"grey-alpha8", noise(5, 10, 8, 4)},
		{"rgb16", noise(7, 11, 16, 2)},
		{"rgba16 width 1", noise(1, 10, 16, 6)},
		{"grey16", noise(15, 10, 16, 0)},
		{"grey-alpha16", noise(6, 10, 16, 4)},
		{"grey8 key", noise(11, 10, 8, 0, {77})},
		{"rgb8 key", noise(9, 10, 8, 2, {10, 200, 33})},
		{"grey16 key", noise(11, 10, 16, 0, {0x1234})},
		{"rgb16 key", noise(9, 10, 16, 2, {0xabcd, 0x0102, 0xff00})},
		{"palette with alpha", palette_noise(19, 10)},
	};
	Picture fewLevels = noise(31, 12, 8, 6);
	for (uint16_t& sample : fewLevels.samples)
		sample &= 3;  // flat areas and ties between the Paeth predictor's candidates
	cases.push_back({"rgba8 four levels", fewLevels});
	// Pictures of many rows pass through the whole route's ring of rows several times over.
	cases.push_back({"rgb16 of many rows", noise(601, 230, 16, 2)});
	cases.push_back({"palette of many rows", palette_noise(1503, 400)});
	Picture tiny = noise(13, 12, 8, 2);
	tiny.idatParts = 1 << 20;  // one byte to a chunk
	tiny.emptyIdats = true;
	cases.push_back({"rgb8 in one-byte IDATs between empty ones", tiny});
	Picture manyChunks = noise(700, 100, 8, 6);
	manyChunks.idatParts = 2000;
	cases.push_back({"rgba8 of many rows in 2000 IDATs", manyChunks});
	cases[1].picture.idatParts = 3;
	cases[3].picture.gama = 100000;  // linear samples: the gamma table is applied
	cases[5].picture.gama = 45455;   // sRGB's own, left alone
	cases[5].picture.idatParts = 4;
	return cases;
}

TEST(PngRoutes, DrawnPicturesDecodeWholeToTheirSamples)
{
	for (const Case& c : valid_cases()) {
		Bytes png = encode(c.picture);
		Outcome whole = decode(png, PngRoute::kWholeOnly);
		Outcome stream = decode(png, PngRoute::kStreamOnly);
		ASSERT_EQ(stream.result, TranslatorResult::kOk) << c.name;
		EXPECT_EQ(whole.result, TranslatorResult::kOk) << c.name << ": declined by the whole route";
		if (c.picture.gama == 0) {
			EXPECT_TRUE(stream.pixels == expected(c.picture)) << c.name << ": fixture misread";
		}
		expect_same(whole, stream, c.name);
		// A thread that decodes ahead of need does the whole route's work alone.
		std::atomic<bool> quiet{true};
		band_pool::SetThreadQuiet(&quiet);
		expect_same(decode(png, PngRoute::kWholeOnly), stream, std::string(c.name) + ", one thread");
		band_pool::SetThreadQuiet(nullptr);
	}
}

// A copy of png with the chunk of the given type (the first, or the last when `last`) changed
// by edit; its CRC is recomputed unless keepCrc.
Bytes edit_chunk(Bytes png, const char* type, void (*edit)(uint8_t* data, size_t length), bool keepCrc = false, bool last = false)
{
	size_t found = 0;
	for (size_t at = 8; at + 12 <= png.size();) {
		uint32_t length = uint32_t(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
		if (memcmp(&png[at + 4], type, 4) == 0) {
			found = at;
			if (!last)
				break;
		}
		at += 12 + length;
	}
	EXPECT_NE(found, 0u) << type;
	uint32_t length = uint32_t(png[found] << 24 | png[found + 1] << 16 | png[found + 2] << 8 | png[found + 3]);
	edit(&png[found + 8], length);
	if (!keepCrc) {
		uint32_t crc = uint32_t(crc32(0, &png[found + 4], length + 4));
		for (int i = 0; i < 4; i++)
			png[found + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
	}
	return png;
}

TEST(PngRoutes, DamagedPicturesAreLeftToTheStreamingDecoder)
{
	// A small picture, and one whose damage lies in its last rows, after the whole route has
	// written most of them.
	Picture small = noise(23, 16, 16, 2), large = noise(401, 300, 16, 2);
	small.idatParts = 3;
	large.idatParts = 40;
	for (const Picture& p : {small, large}) {
		std::string size = std::to_string(p.width) + " x " + std::to_string(p.height) + ": ";
		Bytes good = encode(p);
		Bytes rows = filtered_rows(p);
		Bytes badFilter = rows;
		badFilter[(p.height - 3) * (1 + p.width * p.PixelBytes())] = 5;
		Bytes shortRows(rows.begin(), rows.end() - 1), longRows = rows;
		longRows.push_back(0);
		Picture single = p;
		single.idatParts = 1;
		auto flip = [](uint8_t* d, size_t n) { d[n / 2] ^= 0x10; };
		auto adler = [](uint8_t* d, size_t n) { d[n - 1] ^= 0x01; };
		auto crc = [](uint8_t* d, size_t n) { d[n] ^= 0x01; };  // the CRC follows the data
		const std::pair<const char*, Bytes> cases[] = {
			{"flipped IDAT byte, CRC left", edit_chunk(good, "IDAT", flip, true)},
			{"flipped IDAT byte, CRC fixed", edit_chunk(good, "IDAT", flip)},
			{"flipped byte in the only IDAT, CRC left", edit_chunk(encode(single), "IDAT", flip, true)},
			{"wrong CRC of the first IDAT", edit_chunk(good, "IDAT", crc, true)},
			{"wrong CRC of the last IDAT", edit_chunk(good, "IDAT", crc, true, true)},
			{"wrong CRC of the only IDAT", edit_chunk(encode(single), "IDAT", crc, true)},
			{"bad adler", edit_chunk(good, "IDAT", adler, false, true)},
			{"bad adler, CRC left", edit_chunk(encode(single), "IDAT", adler, true)},
			{"cut inside IDAT", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
			{"cut inside the last IDAT", Bytes(good.begin(), good.end() - 40)},
			{"unknown filter", encode_stream(p, deflated(badFilter))},
			{"one byte short", encode_stream(p, deflated(shortRows))},
			{"one byte over", encode_stream(p, deflated(longRows))},
			{"not zlib", encode_stream(p, rows)},
		};
		for (const auto& [name, png] : cases) {
			EXPECT_EQ(int(decode(png, PngRoute::kWholeOnly).result), int(TranslatorResult::kNotMine)) << size << name;
			expect_same(decode(png, PngRoute::kWholeFirst), decode(png, PngRoute::kStreamOnly), size + name);
		}
	}
}

Bytes wide_gamut_profile()
{
	cmsCIExyY white = {0.3127, 0.3290, 1.0};
	cmsCIExyYTRIPLE primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
	cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	cmsUInt32Number length = 0;
	cmsSaveProfileToMem(profile, nullptr, &length);
	Bytes icc(length);
	cmsSaveProfileToMem(profile, icc.data(), &length);
	cmsCloseProfile(profile);
	cmsFreeToneCurve(curve);
	return icc;
}

TEST(PngRoutes, AProfileAppliesAlsoWhenTheFileEndsRightAfterThePictureData)
{
	Picture p = noise(8, 8, 8, 2);
	Bytes plain = encode(p);
	p.iccp = wide_gamut_profile();
	Bytes tagged = encode(p);
	Bytes cut = encode_stream(p, deflated(filtered_rows(p)), false);
	for (PngRoute route : {PngRoute::kWholeFirst, PngRoute::kStreamOnly}) {
		Outcome whole = decode(tagged, route), shortened = decode(cut, route);
		ASSERT_EQ(whole.result, TranslatorResult::kOk);
		EXPECT_FALSE(whole.pixels == decode(plain, route).pixels) << "profile not applied";
		expect_same(shortened, whole, "file without IEND");
	}
}

// The resident bytes of the mapping that starts at `start`, from the process's own map.
size_t resident_bytes(const void* start)
{
	char head[32];
	snprintf(head, sizeof head, "%lx-", (unsigned long)(uintptr_t)start);
	std::ifstream smaps("/proc/self/smaps");
	std::string line;
	bool in = false;
	while (std::getline(smaps, line)) {
		if (line.compare(0, strlen(head), head) == 0)
			in = true;
		else if (in && line.compare(0, 4, "Rss:") == 0)
			return size_t(std::stoul(line.substr(4))) * 1024;
	}
	ADD_FAILURE() << "no mapping at " << head;
	return 0;
}

TEST(PngRoutes, AMappedFileIsLetGoOfAsItInflatesAndReadAgainWhereDeclined)
{
	// About 2 MB of picture data in 64 chunks: pages go as the rows come.
	Picture p = noise(640, 800, 16, 2);
	p.idatParts = 64;
	Bytes good = encode(p);
	auto crc = [](uint8_t* d, size_t n) { d[n] ^= 0x01; };
	auto adler = [](uint8_t* d, size_t n) { d[n - 1] ^= 0x01; };
	const std::pair<const char*, Bytes> cases[] = {
		{"intact", good},
		{"wrong CRC of the last IDAT", edit_chunk(good, "IDAT", crc, true, true)},
		{"bad adler", edit_chunk(good, "IDAT", adler, false, true)},
		{"cut inside the last IDAT", Bytes(good.begin(), good.end() - 40)},
	};
	gptest::TempFolder dir("png-mapped");
	for (const auto& [name, png] : cases) {
		ASSERT_TRUE(dir.WriteFile("p.png", std::string(png.begin(), png.end()))) << name;
		int fd = open((dir / "p.png").c_str(), O_RDONLY | O_CLOEXEC);
		ASSERT_GE(fd, 0) << name;
		void* mapped = mmap(nullptr, png.size(), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
		close(fd);
		ASSERT_NE(mapped, MAP_FAILED) << name;
		const uint8_t* bytes = static_cast<const uint8_t*>(mapped);
		ASSERT_GE(resident_bytes(mapped), png.size() * 9 / 10) << name << ": not mapped in to begin with";
		Outcome fromFile;
		{
			file_bytes::MappedFile announced(bytes, png.size());
			fromFile = decode(bytes, png.size(), PngRoute::kWholeFirst);
		}
		// What the streaming decoder read again came back from the file: the outcome is the
		// one from memory.
		expect_same(fromFile, decode(png, PngRoute::kStreamOnly), name);
		if (png == good) {
			EXPECT_EQ(fromFile.result, TranslatorResult::kOk);
			EXPECT_LT(resident_bytes(mapped), png.size() / 4) << "the inflated data stayed mapped in";
		}
		munmap(mapped, png.size());
	}
}

TEST(PngRoutes, OnlyAnAnnouncedMappingIsLetGoOf)
{
	// A buffer of the program's own keeps its bytes, before and after a mapping's life.
	size_t page = size_t(sysconf(_SC_PAGESIZE));
	size_t length = 8 * page;
	auto owned = static_cast<uint8_t*>(mmap(nullptr, length, PROT_READ | PROT_WRITE,
		MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(owned, MAP_FAILED);
	memset(owned, 0x5a, length);
	file_bytes::DoneBefore(owned + length);
	{
		file_bytes::MappedFile announced(owned + 4 * page, 4 * page);
		file_bytes::DoneBefore(owned + 3 * page);  // before the announced part
	}
	file_bytes::DoneBefore(owned + 6 * page);  // no longer announced
	EXPECT_EQ(std::count(owned, owned + length, 0x5a), long(length)) << "bytes of a buffer lost";
	munmap(owned, length);
}

Bytes read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(PngRoutes, EveryCorpusPngDecodesAlikeByBothRoutes)
{
	std::vector<ManifestRow> rows = ReadManifest();
	if (rows.empty())
		GTEST_SKIP() << "no picture corpus at " << GP_CORPUS_DIR << ": skipped";
	int files = 0, whole = 0;
	for (const ManifestRow& row : rows) {
		if (row.format != "PNG")
			continue;
		Bytes png = read_file(CorpusDir() + "/" + row.path);
		Outcome stream = decode(png, PngRoute::kStreamOnly);
		expect_same(decode(png, PngRoute::kWholeFirst), stream, row.path);
		files++;
		if (decode(png, PngRoute::kWholeOnly).result != TranslatorResult::kNotMine)
			whole++;
	}
	printf("PNG routes: %d files, %d taken whole\n", files, whole);
}

}  // namespace

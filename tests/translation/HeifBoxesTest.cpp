// The reading of a HEIF file's item boxes that decides whether its primary picture may go
// straight from the codec into the bitmap: only one coded picture with nothing to turn, mirror
// or crop, and nothing else the reading does not know. The files are put together here box by
// box, each as small as it can be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "translation/HeifBoxes.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& out, uint64_t value, int bytes)
{
	for (int i = bytes - 1; i >= 0; i--)
		out.push_back(uint8_t(value >> (8 * i)));
}

Bytes operator+(Bytes a, const Bytes& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

Bytes box(const std::string& type, const Bytes& body)
{
	Bytes out;
	put(out, body.size() + 8, 4);
	out.insert(out.end(), type.begin(), type.end());
	return out + body;
}

Bytes full(const std::string& type, int version, uint32_t flags, const Bytes& body)
{
	Bytes head;
	put(head, uint32_t(version) << 24 | flags, 4);
	return box(type, head + body);
}

Bytes value(uint64_t v, int bytes)
{
	Bytes out;
	put(out, v, bytes);
	return out;
}

Bytes ispe(uint32_t width, uint32_t height)
{
	return full("ispe", 0, 0, value(width, 4) + value(height, 4));
}

// What a file is made of; each field a box or a choice of how to write one.
struct Parts {
	std::string type = "hvc1";       // the primary item's type
	Bytes properties;                // ipco's boxes, in order (index 1 first)
	std::vector<int> associations;   // the primary's property indices
	int infeVersion = 2;
	int pitmVersion = 0;
	bool wideIndices = false;        // ipma with 16-bit indices
	int protection = 0;
	Bytes extraMeta;                 // more boxes in meta
	Bytes extraIpma;                 // more ipma entries (already written), counted below
	int extraIpmaEntries = 0;
};

constexpr uint32_t kPrimary = 7;

Bytes file_of(const Parts& p)
{
	int idBytes = p.infeVersion == 3 ? 4 : 2;
	Bytes infe = full("infe", p.infeVersion, 0,
		value(kPrimary, idBytes) + value(p.protection, 2) + Bytes(p.type.begin(), p.type.end()) + Bytes{0});
	Bytes iinf = full("iinf", 0, 0, value(1, 2) + infe);
	Bytes pitm = full("pitm", p.pitmVersion, 0, value(kPrimary, p.pitmVersion == 0 ? 2 : 4));
	Bytes entry = value(kPrimary, 2) + value(p.associations.size(), 1);
	for (int index : p.associations)
		entry = entry + (p.wideIndices ? value(uint32_t(index) | 0x8000, 2) : value(uint32_t(index) | 0x80, 1));
	Bytes ipma = full("ipma", 0, p.wideIndices ? 1 : 0, value(1 + p.extraIpmaEntries, 4) + entry + p.extraIpma);
	Bytes iprp = box("iprp", box("ipco", p.properties) + ipma);
	Bytes hdlr = full("hdlr", 0, 0, value(0, 4) + Bytes{'p', 'i', 'c', 't'} + Bytes(13, 0));
	Bytes meta = full("meta", 0, 0, hdlr + pitm + iinf + iprp + p.extraMeta);
	Bytes ftyp = box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1'});
	return ftyp + meta + box("mdat", Bytes(16, 0x55));
}

// A plain HEVC picture of 4000 x 3000: configuration, size, pixel depth, colour.
Parts plain_hevc()
{
	Parts p;
	p.properties = box("hvcC", Bytes(23, 1)) + ispe(4000, 3000) + full("pixi", 0, 0, Bytes{3, 8, 8, 8})
		+ box("colr", Bytes{'n', 'c', 'l', 'x', 0, 1, 0, 13, 0, 6, 0x80});
	p.associations = {1, 2, 3, 4};
	return p;
}

struct Case {
	const char* name;
	Parts parts;
	bool plain;
};

std::vector<Case> cases()
{
	std::vector<Case> all;
	all.push_back({"plain HEVC", plain_hevc(), true});
	{
		Parts p;
		p.type = "av01";
		p.properties = box("av1C", Bytes(4, 0x81)) + ispe(4000, 3000);
		p.associations = {1, 2};
		all.push_back({"plain AV1", p, true});
	}
	auto with = [](const Bytes& property) {
		Parts p = plain_hevc();
		p.properties = p.properties + property;
		p.associations.push_back(5);
		return p;
	};
	all.push_back({"rotated", with(box("irot", Bytes{1})), false});
	all.push_back({"mirrored", with(box("imir", Bytes{0})), false});
	all.push_back({"cropped", with(box("clap", Bytes(32, 0))), false});
	all.push_back({"layer chosen", with(box("lsel", Bytes{0, 1})), false});
	all.push_back({"a second size", with(ispe(4000, 3000)), false});
	all.push_back({"AV1 configuration on HEVC", with(box("av1C", Bytes(4, 0x81))), false});
	for (const char* type : {"grid", "iovl", "iden", "jpeg"}) {
		Parts p = plain_hevc();
		p.type = type;
		all.push_back({type, p, false});
	}
	{
		Parts p = plain_hevc();
		p.associations = {1, 3, 4};
		all.push_back({"no size", p, false});
	}
	{
		Parts p = plain_hevc();
		p.associations.push_back(9);
		all.push_back({"index past the properties", p, false});
	}
	{
		Parts p = plain_hevc();
		p.protection = 1;
		all.push_back({"protected", p, false});
	}
	{
		Parts p = plain_hevc();
		p.infeVersion = 1;
		all.push_back({"item entry without a type", p, false});
	}
	{
		Parts p = plain_hevc();
		p.infeVersion = 3;
		p.pitmVersion = 1;
		p.wideIndices = true;
		all.push_back({"32-bit ids, 16-bit indices", p, true});
	}
	{
		// A turn of another item (a thumbnail, say) is not the primary's.
		Parts p = plain_hevc();
		p.properties = p.properties + box("irot", Bytes{1});
		p.extraIpma = value(kPrimary + 1, 2) + value(1, 1) + value(0x85, 1);
		p.extraIpmaEntries = 1;
		all.push_back({"another item turned", p, true});
	}
	{
		Parts p = plain_hevc();
		p.extraIpma = value(kPrimary, 2) + value(1, 1) + value(0x81, 1);
		p.extraIpmaEntries = 1;
		all.push_back({"two entries for the primary", p, false});
	}
	{
		Parts p = plain_hevc();
		p.extraMeta = full("pitm", 0, 0, value(kPrimary, 2));
		all.push_back({"two primary items", p, false});
	}
	return all;
}

TEST(HeifBoxes, TellsPlainPicturesFromTheRest)
{
	for (const Case& c : cases()) {
		Bytes file = file_of(c.parts);
		heif_boxes::Plain plain;
		EXPECT_EQ(heif_boxes::PrimaryIsPlain(file.data(), file.size(), &plain), c.plain) << c.name;
		if (c.plain) {
			EXPECT_EQ(plain.width, 4000) << c.name;
			EXPECT_EQ(plain.height, 3000) << c.name;
			EXPECT_EQ(plain.codec, c.parts.type == "av01" ? heif_boxes::Codec::kAv1 : heif_boxes::Codec::kHevc)
				<< c.name;
		}
	}
}

// A file cut short anywhere in its item boxes is never plain, and nothing past the cut is read
// (the address sanitizer sees a read past a buffer of exactly the cut's length).
TEST(HeifBoxes, AFileCutShortIsNeverPlain)
{
	Bytes whole = file_of(plain_hevc());
	size_t mdat = whole.size() - 24;  // the picture's data: not read here
	for (size_t length = 0; length < mdat; length++) {
		Bytes cut(whole.begin(), whole.begin() + long(length));
		heif_boxes::Plain plain;
		EXPECT_FALSE(heif_boxes::PrimaryIsPlain(cut.data(), cut.size(), &plain)) << "cut at " << length;
	}
}

// Box sizes that claim more than the file holds, or less than their own header, end the
// reading: the meta box's, and a property's.
TEST(HeifBoxes, SizesThatDoNotFitAreRefused)
{
	Bytes file = file_of(plain_hevc());
	size_t meta = 20;  // after ftyp (20 bytes)
	ASSERT_EQ(std::string(file.begin() + long(meta) + 4, file.begin() + long(meta) + 8), "meta");
	for (uint32_t size : {0xffffffffu, 7u, 2u}) {
		Bytes bad = file;
		bad[meta] = uint8_t(size >> 24);
		bad[meta + 1] = uint8_t(size >> 16);
		bad[meta + 2] = uint8_t(size >> 8);
		bad[meta + 3] = uint8_t(size);
		heif_boxes::Plain plain;
		EXPECT_FALSE(heif_boxes::PrimaryIsPlain(bad.data(), bad.size(), &plain)) << size;
	}
	// The ispe box claiming a size past its ipco.
	std::string text(file.begin(), file.end());
	size_t ispe = text.find("ispe") - 4;
	Bytes bad = file;
	bad[ispe + 2] = 0x40;
	heif_boxes::Plain plain;
	EXPECT_FALSE(heif_boxes::PrimaryIsPlain(bad.data(), bad.size(), &plain));
	// 64-bit sizes are read as such.
	Bytes ftyp(file.begin(), file.begin() + long(meta));
	Bytes rest(file.begin() + long(meta), file.end());
	Bytes large = value(1, 4) + Bytes{'f', 'r', 'e', 'e'} + value(16 + 8, 8) + Bytes(8, 0);
	Bytes withLarge = ftyp + large + rest;
	EXPECT_TRUE(heif_boxes::PrimaryIsPlain(withLarge.data(), withLarge.size(), &plain));
}

}  // namespace

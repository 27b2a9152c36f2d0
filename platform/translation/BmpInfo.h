// What a bitmap file's headers say, checked against the bytes that hold them: every info
// header from OS/2 1.x (12 bytes) to version 5 (124), the palette, the channel masks and where
// the pixels lie. Parsing allocates nothing.
#pragma once

#include "support/SupportDefs.h"
#include "translation/Translator.h"

enum class BmpCoding {
	kRgb,       // uncompressed rows, palette or packed pixels
	kRle8,
	kRle4,
	kRle24,     // OS/2's 24-bit runs
	kJpeg,      // a whole JPEG file as the pixel data
	kPng,       // a whole PNG file as the pixel data
};

// One colour channel of a packed pixel: the bits of mask, starting at shift, scaled to 8 bits.
struct BmpChannel {
	uint32 mask = 0;
	int shift = 0;
	int bits = 0;  // at most 8: wider channels keep their top 8 bits
};

struct BmpInfo {
	int32 width = 0;
	int32 height = 0;  // always positive; topDown says which way the rows go
	bool topDown = false;
	int bitsPerPixel = 0;
	BmpCoding coding = BmpCoding::kRgb;
	BmpChannel red, green, blue, alpha;  // packed pixels (16 and 32 bits) only
	// B, G, R, 255 words; entries the file does not hold are opaque black.
	uint32 palette[256];
	size_t pixelOffset = 0;
	size_t pixelBytes = 0;  // from pixelOffset to the end of the file, or of an embedded picture
	const uint8* profile = nullptr;  // an embedded ICC profile, inside the file
	size_t profileLength = 0;
};

// Fills *info from a whole file that starts with "BM". kBroken for headers that contradict
// themselves or the file, kCannotRead for codings the kit does not read.
TranslatorResult ReadBmpInfo(const uint8* data, size_t length, BmpInfo* info);

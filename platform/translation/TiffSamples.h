// TIFF layouts that libtiff's RGBA reader refuses: grey and RGB strips with any sample depth
// from 1 to 64 bits, integer or floating point, chunky or planar, CMYK likewise, and palettes
// of up to 16-bit indices; strips or tiles. Each sample is scaled to eight bits.
#pragma once

#include "support/SupportDefs.h"
#include "translation/Translator.h"

struct tiff;
class PixelSink;

struct TiffLayout {
	int bits = 0;
	int sampleFormat = 1;  // 1 unsigned, 3 floating point
	int samples = 0;       // per pixel
	int photometric = 1;   // 0 white is zero, 1 black is zero, 2 RGB, 3 palette, 5 CMYK
	bool planar = false;
	bool alpha = false;
	bool premultiplied = false;
	// A palette's colours, 2^bits entries each (libtiff's own arrays), and whether they hold
	// 16-bit values (old writers put 8-bit values in them).
	const uint16* red = nullptr;
	const uint16* green = nullptr;
	const uint16* blue = nullptr;
	bool wideColours = true;

	// Reads the fields; false when this reader cannot handle the layout.
	bool Read(struct tiff* file);

private:
	bool ReadColourMap(struct tiff* file);
};

TranslatorResult ReadTiffSamples(struct tiff* file, const TiffLayout& layout, int32 width, int32 height,
	PixelSink& sink);

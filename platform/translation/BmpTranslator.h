// Windows and OS/2 bitmaps, read by our own decoder: every info header from OS/2 1.x to
// version 5; 1, 2, 4 and 8-bit palettes, 16 and 32-bit pixels with channel masks, 24-bit
// pixels; RLE8, RLE4 and OS/2 RLE24; top-down and bottom-up rows; embedded ICC profiles; and
// JPEG or PNG files carried inside, which go to those translators.
//
// Pixels a run-length stream leaves unpainted (jumps, rows or the picture ended early) are
// transparent, as are the rows a truncated file lacks: such pictures are B_RGBA32. A 32-bit
// picture has alpha when its alpha channel (the top byte, unless masks say otherwise) is not
// zero throughout; all zero means an encoder that left it unset, and the picture is opaque.
#pragma once

#include "translation/Translator.h"

class BmpTranslator : public Translator {
public:
	const char* Name() const override { return "BMP"; }
	const char* MimeType() const override { return "image/bmp"; }
	bool Identify(const uint8* bytes, size_t length) const override;
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;
};

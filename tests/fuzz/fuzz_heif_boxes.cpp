// The reading of a HEIF file's item boxes alone, which decides whether a picture goes straight
// into the bitmap: any bytes, never a read outside them, and a plain answer has a size.
#include <cstdint>
#include <cstdlib>

#include "translation/HeifBoxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	heif_boxes::Plain plain;
	if (heif_boxes::PrimaryIsPlain(data, size, &plain) && (plain.width <= 0 || plain.height <= 0))
		abort();
	return 0;
}

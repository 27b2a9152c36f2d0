/*
 * Runs each fuzzer input through FuzzOneTranslator, instantiated for GifTranslator.
 */
#include "fuzz_translator.h"
#include "translation/GifTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<GifTranslator>(data, size);
}

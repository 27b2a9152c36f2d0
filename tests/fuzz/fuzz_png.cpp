/*
 * Decodes each fuzzer input with PngTranslator through the shared FuzzOneTranslator.
 */
#include "fuzz_translator.h"
#include "translation/PngTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<PngTranslator>(data, size);
}

/*
 * Gives each fuzzer input to TiffTranslator through the shared FuzzOneTranslator.
 */
#include "fuzz_translator.h"
#include "translation/TiffTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<TiffTranslator>(data, size);
}

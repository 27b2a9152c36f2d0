/*
 * Runs each fuzzer input through FuzzOneTranslator, instantiated for BmpTranslator.
 */
#include "fuzz_translator.h"
#include "translation/BmpTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<BmpTranslator>(data, size);
}

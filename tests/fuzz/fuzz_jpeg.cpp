/*
 * Runs each fuzzer input through FuzzOneTranslator, instantiated for JpegTranslator.
 */
#include "fuzz_translator.h"
#include "translation/JpegTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<JpegTranslator>(data, size);
}

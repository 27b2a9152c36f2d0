/*
 * Runs each fuzzer input through FuzzOneTranslator, instantiated for JxlTranslator.
 */
#include "fuzz_translator.h"
#include "translation/JxlTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<JxlTranslator>(data, size);
}

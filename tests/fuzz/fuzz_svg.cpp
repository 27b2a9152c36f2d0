/*
 * Runs SvgTranslator over the fuzzer's bytes by way of FuzzOneTranslator.
 */
#include "fuzz_translator.h"
#include "translation/SvgTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<SvgTranslator>(data, size);
}

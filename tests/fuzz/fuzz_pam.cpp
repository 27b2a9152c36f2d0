/*
 * Hands the fuzzer's bytes to PamTranslator by way of the shared FuzzOneTranslator.
 */
#include "fuzz_translator.h"
#include "translation/PamTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<PamTranslator>(data, size);
}

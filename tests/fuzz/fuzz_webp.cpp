/*
 * Decodes the fuzzer's bytes with WebPTranslator, using the shared FuzzOneTranslator.
 */
#include "fuzz_translator.h"
#include "translation/WebPTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<WebPTranslator>(data, size);
}

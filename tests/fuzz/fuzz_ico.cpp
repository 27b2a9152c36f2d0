/*
 * Runs each fuzzer input through FuzzOneTranslator, instantiated for IcoTranslator.
 */
#include "fuzz_translator.h"
#include "translation/IcoTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<IcoTranslator>(data, size);
}

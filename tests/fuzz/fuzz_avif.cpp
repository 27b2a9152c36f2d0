/*
 * Runs each fuzzer input through FuzzOneTranslator with HeifTranslator set to kAv1.
 */
#include "fuzz_translator.h"
#include "translation/HeifTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<HeifTranslator>(data, size, HeifTranslator::Codec::kAv1);
}

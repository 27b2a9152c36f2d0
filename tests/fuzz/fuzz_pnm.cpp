/*
 * Decodes fuzzer input through the table's "PNM" row, opened by OpenPnm.
 */
#include "fuzz_translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator(data, size, "PNM", OpenPnm);
}

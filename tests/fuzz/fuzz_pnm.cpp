#include "fuzz_translator.h"
#include "translation/PixbufTranslator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return FuzzOneTranslator<PixbufTranslator>(data, size, PixbufTranslator::Format::kPnm);
}

#include "Translators.h"

#include "GifTranslator.h"
#include "JpegTranslator.h"
#include "PngTranslator.h"

std::vector<const Translator*> AllTranslators()
{
	// Translators hold no state: one instance of each serves every thread.
	static const PngTranslator png;
	static const JpegTranslator jpeg;
	static const GifTranslator gif;
	return {&png, &jpeg, &gif};
}

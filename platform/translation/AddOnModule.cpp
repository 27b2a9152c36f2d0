// The entry point of a decoder module: the translators it holds, found by name. Each module is
// built from this file with one of the GP_MODULE_* names defined.
#include <cstring>

#include "translation/AddOnTranslator.h"

#if defined(GP_MODULE_TIFF)
#include "translation/TiffTranslator.h"
#elif defined(GP_MODULE_HEIF)
#include "translation/HeifTranslator.h"
#elif defined(GP_MODULE_JXL)
#include "translation/JxlTranslator.h"
#elif defined(GP_MODULE_SVG)
#include "translation/SvgTranslator.h"
#elif defined(GP_MODULE_PIXBUF)
#include "translation/PixbufTranslator.h"
#endif

extern "C" __attribute__((visibility("default"))) const Translator* gp_translator_lookup(
	const char* name)
{
#if defined(GP_MODULE_TIFF)
	static const TiffTranslator tiff;
	const Translator* all[] = {&tiff};
#elif defined(GP_MODULE_HEIF)
	static const HeifTranslator avif(HeifTranslator::Codec::kAv1);
	static const HeifTranslator heic(HeifTranslator::Codec::kHevc);
	const Translator* all[] = {&avif, &heic};
#elif defined(GP_MODULE_JXL)
	static const JxlTranslator jxl;
	const Translator* all[] = {&jxl};
#elif defined(GP_MODULE_SVG)
	static const SvgTranslator svg;
	const Translator* all[] = {&svg};
#elif defined(GP_MODULE_PIXBUF)
	using F = PixbufTranslator::Format;
	static const PixbufTranslator ico(F::kIco), ani(F::kAni), icns(F::kIcns), pnm(F::kPnm),
		xpm(F::kXpm), xbm(F::kXbm), tga(F::kTga);
	const Translator* all[] = {&ico, &ani, &icns, &pnm, &xpm, &xbm, &tga};
#endif
	for (const Translator* t : all)
		if (name != nullptr && strcmp(t->Name(), name) == 0)
			return t;
	return nullptr;
}

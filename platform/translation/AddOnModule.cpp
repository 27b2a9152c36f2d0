// The entry point of a decoder module: the opens of the formats it decodes, found by the name
// of their row in the table. Each module is built from this file with one of the GP_MODULE_*
// names defined.
#include <cstring>

#include "translation/AddOnModule.h"
#include "translation/Formats.h"

namespace {

struct ModuleRow {
	const char* name;
	TranslatorOpen open;
};

const ModuleRow kRows[] = {
#if defined(GP_MODULE_TIFF)
	{"TIFF", OpenTiff},
#elif defined(GP_MODULE_HEIF)
	{"AVIF", OpenAvif},
	{"HEIC", OpenHeic},
#elif defined(GP_MODULE_JXL)
	{"JPEG XL", OpenJxl},
#elif defined(GP_MODULE_SVG)
	{"SVG", OpenSvg},
	{"SVGZ", OpenSvg},  // the decoder inflates what it is given
#elif defined(GP_MODULE_PIXBUF)
	{"ICO", OpenPixbufIco},
	{"ANI", OpenAni},
	{"ICNS", OpenIcns},
	{"PNM", OpenPnm},
	{"XPM", OpenXpm},
	{"XBM", OpenXbm},
	{"TGA", OpenTga},
#endif
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void gp_module_start(const ModuleHost* host)
{
	band_pool::PassOnTo(host != nullptr ? host->bandPool : nullptr);
}

extern "C" __attribute__((visibility("default"))) TranslatorOpen gp_translator_lookup(const char* name)
{
	for (const ModuleRow& row : kRows)
		if (name != nullptr && strcmp(row.name, name) == 0)
			return row.open;
	return nullptr;
}

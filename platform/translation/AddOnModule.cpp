// The entry point of a decoder module: the opens of the formats it decodes, found by the name
// of their row in the table. Each module is built from this file with one of the GP_MODULE_*
// names defined.
#include <cstring>

#if defined(GP_MODULE_HEIF)
#include <libheif/heif.h>
#elif defined(GP_MODULE_PIXBUF)
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

#include "translation/AddOnModule.h"
#include "translation/Formats.h"
#include "translation/GLibQuiet.h"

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

#if defined(GP_MODULE_PIXBUF)
// GdkPixbuf loads the loader of a format when it first meets a file of it.
constexpr const char* kPixbufLoaders[] = {"ico", "ani", "icns", "pnm", "xpm", "xbm", "tga"};
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) void gp_module_prepare()
{
#if defined(GP_MODULE_HEIF)
	// libheif looks for its plugins when first initialised; this reference keeps them loaded.
	heif_init(nullptr);
#elif defined(GP_MODULE_PIXBUF)
	QuietGLibLibraries();
	for (const char* name : kPixbufLoaders) {
		GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(name, nullptr);
		if (loader == nullptr)
			continue;
		gdk_pixbuf_loader_close(loader, nullptr);
		g_object_unref(loader);
	}
#endif
}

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

#include "translation/Translators.h"

#include "translation/AddOnTranslator.h"
#include "translation/BmpTranslator.h"
#include "translation/GifTranslator.h"
#include "translation/IcoTranslator.h"
#include "translation/JpegTranslator.h"
#include "translation/PamTranslator.h"
#include "translation/PixbufSniff.h"
#include "translation/PngTranslator.h"
#include "translation/Sniffs.h"
#include "translation/WebPTranslator.h"

namespace {

// The modules of the decoders loaded on first use, by the library each one brings.
constexpr const char* kTiffModule = "glimmerpix-tiff.so";
constexpr const char* kHeifModule = "glimmerpix-heif.so";
constexpr const char* kJxlModule = "glimmerpix-jxl.so";
constexpr const char* kSvgModule = "glimmerpix-svg.so";
constexpr const char* kPixbufModule = "glimmerpix-pixbuf.so";

}  // namespace

const Translator& IcoBitmapLoader()
{
	static const AddOnTranslator ico("ICO", "image/vnd.microsoft.icon", LooksLikeIco, kPixbufModule);
	return ico;
}

std::vector<const Translator*> AllTranslators()
{
	// Translators hold no state: one instance of each serves every thread. The common formats
	// are built in; the others come from modules loaded when a file of theirs is opened.
	static const PngTranslator png;
	static const JpegTranslator jpeg;
	static const GifTranslator gif;
	static const WebPTranslator webp;
	static const AddOnTranslator tiff("TIFF", "image/tiff", LooksLikeTiff, kTiffModule);
	static const AddOnTranslator avif("AVIF", "image/avif", LooksLikeAvif, kHeifModule);
	static const AddOnTranslator heic("HEIC", "image/heic", LooksLikeHeic, kHeifModule);
	static const AddOnTranslator jxl("JPEG XL", "image/jxl", LooksLikeJxl, kJxlModule);
	static const AddOnTranslator svg("SVG", "image/svg+xml", LooksLikeSvg, kSvgModule);
	static const IcoTranslator ico;
	static const PamTranslator pam;
	static const BmpTranslator bmp;
	static const AddOnTranslator ani("ANI", "image/x-ani", LooksLikeAni, kPixbufModule);
	static const AddOnTranslator icns("ICNS", "image/x-icns", LooksLikeIcns, kPixbufModule);
	static const AddOnTranslator pnm("PNM", "image/x-portable-anymap", LooksLikePnm, kPixbufModule);
	static const AddOnTranslator xpm("XPM", "image/x-xpixmap", LooksLikeXpm, kPixbufModule);
	static const AddOnTranslator xbm("XBM", "image/x-xbitmap", LooksLikeXbm, kPixbufModule);
	static const AddOnTranslator tga("TGA", "image/x-tga", LooksLikeTga, kPixbufModule);
	// AVIF before HEIC: a file naming both brand families holds AV1 pictures. TGA, with no
	// signature of its own, is asked last.
	return {&png, &jpeg, &gif, &webp, &tiff, &avif, &heic, &jxl, &svg, &bmp, &ico, &ani, &icns, &pam, &pnm,
		&xpm, &xbm, &tga};
}

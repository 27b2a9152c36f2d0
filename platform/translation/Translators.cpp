/*
 * Holds the one table that ties each format's name and MIME type to its sniff and to the way its
 * decoder is reached. A row has either an open or a module, never both: the first is called
 * directly, the second is loaded when the format is first opened. Rows may share a module, as AVIF
 * and HEIC do, and the row's name then selects the open inside it.
 */
#include "translation/Translators.h"

#include "translation/Formats.h"

const std::vector<TranslatorEntry>& AllTranslators()
{
	// AVIF before HEIC: a file naming both brand families holds AV1 pictures. TGA, with no
	// signature of its own, is asked last.
	static const std::vector<TranslatorEntry> table = {
		{"PNG", "image/png", LooksLikePng, OpenPng, nullptr},
		{"JPEG", "image/jpeg", LooksLikeJpeg, OpenJpeg, nullptr},
		{"GIF", "image/gif", LooksLikeGif, OpenGif, nullptr},
		{"WebP", "image/webp", LooksLikeWebP, OpenWebP, nullptr},
		{"TIFF", "image/tiff", LooksLikeTiff, nullptr, kTiffModule},
		{"AVIF", "image/avif", LooksLikeAvif, nullptr, kHeifModule},
		{"HEIC", "image/heic", LooksLikeHeic, nullptr, kHeifModule},
		{"JPEG XL", "image/jxl", LooksLikeJxl, nullptr, kJxlModule},
		{"SVG", "image/svg+xml", LooksLikeSvg, nullptr, kSvgModule},
		{"SVGZ", "image/svg+xml-compressed", LooksLikeSvgz, nullptr, kSvgModule},
		{"BMP", "image/bmp", LooksLikeBmp, OpenBmp, nullptr},
		{"ICO", "image/vnd.microsoft.icon", LooksLikeIco, OpenIco, nullptr},
		{"ANI", "image/x-ani", LooksLikeAni, nullptr, kPixbufModule},
		{"ICNS", "image/x-icns", LooksLikeIcns, nullptr, kPixbufModule},
		{"PAM", "image/x-portable-arbitrarymap", LooksLikePam, OpenPam, nullptr},
		{"PNM", "image/x-portable-anymap", LooksLikePnm, nullptr, kPixbufModule},
		{"XPM", "image/x-xpixmap", LooksLikeXpm, nullptr, kPixbufModule},
		{"XBM", "image/x-xbitmap", LooksLikeXbm, nullptr, kPixbufModule},
		{"TGA", "image/x-tga", LooksLikeTga, nullptr, kPixbufModule},
	};
	// Built once at the first call; callers share it by reference.
	return table;
}

#include "Translators.h"

#include "BmpTranslator.h"
#include "GifTranslator.h"
#include "HeifTranslator.h"
#include "IcoTranslator.h"
#include "JpegTranslator.h"
#include "JxlTranslator.h"
#include "PixbufTranslator.h"
#include "PngTranslator.h"
#include "PamTranslator.h"
#include "SvgTranslator.h"
#include "TiffTranslator.h"
#include "WebPTranslator.h"

std::vector<const Translator*> AllTranslators()
{
	// Translators hold no state: one instance of each serves every thread.
	using F = PixbufTranslator::Format;
	static const PngTranslator png;
	static const JpegTranslator jpeg;
	static const GifTranslator gif;
	static const WebPTranslator webp;
	static const TiffTranslator tiff;
	static const HeifTranslator avif(HeifTranslator::Codec::kAv1);
	static const HeifTranslator heic(HeifTranslator::Codec::kHevc);
	static const JxlTranslator jxl;
	static const SvgTranslator svg;
	static const IcoTranslator ico;
	static const PamTranslator pam;
	static const BmpTranslator bmp;
	static const PixbufTranslator ani(F::kAni), icns(F::kIcns),
		pnm(F::kPnm), xpm(F::kXpm), xbm(F::kXbm), tga(F::kTga);
	// AVIF before HEIC: a file naming both brand families holds AV1 pictures. TGA, with no
	// signature of its own, is asked last.
	return {&png, &jpeg, &gif, &webp, &tiff, &avif, &heic, &jxl, &svg, &bmp, &ico, &ani, &icns, &pam, &pnm,
		&xpm, &xbm, &tga};
}

// The sniff and the open of every format in the table (Translators.cpp), each defined in the
// format's own .cpp. The table, the fuzzers and translators that hand an embedded picture to
// another format (BMP, ICO) use these; nothing else needs them.
#pragma once

#include "translation/PixbufSniff.h"
#include "translation/Sniffs.h"
#include "translation/Translator.h"

// Built into the program (platform_translation).
bool LooksLikePng(const uint8* bytes, size_t length);
bool LooksLikeJpeg(const uint8* bytes, size_t length);
bool LooksLikeGif(const uint8* bytes, size_t length);
bool LooksLikeWebP(const uint8* bytes, size_t length);
bool LooksLikeBmp(const uint8* bytes, size_t length);
bool LooksLikePam(const uint8* bytes, size_t length);
// LooksLikeIco is in PixbufSniff.h: the icon loader of the GdkPixbuf module shares it.

std::unique_ptr<PictureDecoder> OpenPng(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenJpeg(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenGif(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenWebP(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenBmp(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenIco(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenPam(const uint8* data, size_t length, TranslatorResult* result);

// Decoded by modules loaded on first use (platform_translation_modules, which each module and
// each fuzzer links). Their sniffs are in Sniffs.h and PixbufSniff.h, in the program itself.
constexpr const char* kTiffModule = "glimmerpix-tiff.so";
constexpr const char* kHeifModule = "glimmerpix-heif.so";
constexpr const char* kJxlModule = "glimmerpix-jxl.so";
constexpr const char* kSvgModule = "glimmerpix-svg.so";
constexpr const char* kPixbufModule = "glimmerpix-pixbuf.so";

std::unique_ptr<PictureDecoder> OpenTiff(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenAvif(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenHeic(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenJxl(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenSvg(const uint8* data, size_t length, TranslatorResult* result);
// GdkPixbuf's loaders. The icon loader reads one bitmap entry that OpenIco hands it.
std::unique_ptr<PictureDecoder> OpenPixbufIco(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenAni(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenIcns(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenPnm(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenXpm(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenXbm(const uint8* data, size_t length, TranslatorResult* result);
std::unique_ptr<PictureDecoder> OpenTga(const uint8* data, size_t length, TranslatorResult* result);

// The two ways the PNG translator decodes: whole (the picture data inflated in one piece, for
// the common kinds) and streaming (libspng row by row: every kind, and whatever the whole
// route declines). Only the translator and the tests that hold the routes to the same pixels
// use this header.
#pragma once

#include <memory>

#include "translation/Translator.h"

enum class PngRoute {
	kWholeFirst,  // the translator's way: whole when it can, else streaming
	kWholeOnly,   // Decode returns kNotMine where the whole route declines the file
	kStreamOnly,
};

// As OpenPng, decoding by the given route.
std::unique_ptr<PictureDecoder> OpenPngRoute(const uint8* data, size_t length, PngRoute route,
	TranslatorResult* result);

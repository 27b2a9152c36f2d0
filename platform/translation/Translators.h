// The kit's table of formats, in the order the default roster asks them: formats with a firm
// signature first, the weak sniffs (TGA) last.
//
// Adding a format costs one .cpp and one row: the .cpp defines the format's sniff and its
// open (usually OpenDecoder<ItsDecoder>, with the decoder private to that file), Formats.h
// declares the two, and the row in Translators.cpp names them. A format decoded in a module
// has its sniff in Sniffs.cpp (identifying loads nothing), its row names the module instead of
// an open, and the module's own table (AddOnModule.cpp) maps the row's name to the open.
#pragma once

#include <vector>

#include "translation/Translator.h"

const std::vector<TranslatorEntry>& AllTranslators();

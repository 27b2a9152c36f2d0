// What a decoder module gives the program: the open of the format of that name (a row's name
// in the table), or nullptr. Each module is built from AddOnModule.cpp.
#pragma once

#include "translation/Translator.h"

extern "C" typedef TranslatorOpen (*TranslatorLookup)(const char* name);
#define GP_TRANSLATOR_LOOKUP "gp_translator_lookup"

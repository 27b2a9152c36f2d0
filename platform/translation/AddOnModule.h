// What a decoder module gives the program: the open of the format of that name (a row's name
// in the table), or nullptr. Each module is built from AddOnModule.cpp.
#pragma once

#include "support/BandPool.h"
#include "translation/Translator.h"

extern "C" typedef TranslatorOpen (*TranslatorLookup)(const char* name);
#define GP_TRANSLATOR_LOOKUP "gp_translator_lookup"

// What the program hands a module once it is loaded, before any lookup: the module links copies
// of the kits of its own, and this makes their shared state the program's.
struct ModuleHost {
	// The program's thread pool: the module's bands run on it, and a decode in the module sees
	// how many threads its calling thread may use (one while the thread is quiet).
	const band_pool::EntryPoints* bandPool;
};
extern "C" typedef void (*ModuleStart)(const ModuleHost* host);
#define GP_MODULE_START "gp_module_start"

// What a module opens before the process that loaded it can open no more files
// (StopLoadingModules): whatever its libraries would open at their first picture. Optional.
extern "C" typedef void (*ModulePrepare)();
#define GP_MODULE_PREPARE "gp_module_prepare"

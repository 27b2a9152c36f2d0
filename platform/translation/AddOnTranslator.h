// A translator whose decoder lives in a module of its own, loaded the first time a file of its
// format is opened: the program does not load the large libraries behind rarely met formats
// (and run their start-up code) each time it starts. Identifying costs no loading at all.
#pragma once

#include <string>
#include <vector>

#include "translation/Translator.h"

class AddOnTranslator : public Translator {
public:
	typedef bool (*Sniff)(const uint8* bytes, size_t length);

	// `module` names the module's file without folder ("glimmerpix-tiff.so"); `name` is the
	// name of the translator in it.
	AddOnTranslator(const char* name, const char* mimeType, Sniff sniff, const char* module);

	const char* Name() const override { return fName; }
	const char* MimeType() const override { return fMimeType; }
	bool Identify(const uint8* bytes, size_t length) const override;
	// When the module cannot be loaded, the file is one the kit cannot read.
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const override;

	// The translator in the module, loading it when needed; NULL when it cannot be loaded.
	const Translator* Loaded() const;

private:
	const char* fName;
	const char* fMimeType;
	Sniff fSniff;
	const char* fModule;
};

// The folders modules are looked for in, in order: those of the program's run path (the build's
// module folder, or the installed library folder). The decoder helper lies there too.
std::vector<std::string> ModuleFolders();

// What a module gives: the translator of that name, or NULL.
extern "C" typedef const Translator* (*TranslatorLookup)(const char* name);
#define GP_TRANSLATOR_LOOKUP "gp_translator_lookup"

#include "AddOnTranslator.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "LibraryQuiet.h"

namespace {

// Modules stay loaded for the life of the process; each is opened once.
std::mutex gLoadLock;

void* open_module(const char* module)
{
	static std::map<std::string, void*>* opened = new std::map<std::string, void*>();
	auto it = opened->find(module);
	if (it != opened->end())
		return it->second;
	// A bare file name: found where the program's run path says (the build folder, or the
	// installed library folder), never in the working folder.
	void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
	(*opened)[module] = handle;
	if (handle != nullptr)
		QuietLibrariesLoadedSince();
	return handle;
}

}  // namespace

AddOnTranslator::AddOnTranslator(const char* name, const char* mimeType, Sniff sniff,
	const char* module)
	: fName(name), fMimeType(mimeType), fSniff(sniff), fModule(module)
{
}

bool AddOnTranslator::Identify(const uint8* bytes, size_t length) const
{
	return fSniff(bytes, length);
}

const Translator* AddOnTranslator::Loaded() const
{
	std::lock_guard<std::mutex> hold(gLoadLock);
	void* handle = open_module(fModule);
	if (handle == nullptr)
		return nullptr;
	auto lookup = reinterpret_cast<TranslatorLookup>(dlsym(handle, GP_TRANSLATOR_LOOKUP));
	return lookup != nullptr ? lookup(fName) : nullptr;
}

std::unique_ptr<PictureDecoder> AddOnTranslator::Open(const uint8* data, size_t length,
	TranslatorResult* result) const
{
	const Translator* translator = Loaded();
	if (translator == nullptr) {
		*result = TranslatorResult::kCannotRead;
		return nullptr;
	}
	return translator->Open(data, length, result);
}

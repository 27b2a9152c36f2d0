#include "translation/Translator.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "translation/AddOnModule.h"
#include "translation/LibraryQuiet.h"

namespace {

// Modules stay loaded for the life of the process; each is opened once.
std::mutex gLoadLock;
bool gLoadingStopped = false;  // guarded by gLoadLock

// The folders the program's own libraries are looked for in (its run path names the build's
// module folder, or the installed library folder, with $ORIGIN already filled in). Asked of the
// program, not of the caller of dlopen: a sanitizer that stands in for dlopen would make its
// own library the caller, whose run path knows nothing of the modules.
std::vector<std::string> search_folders()
{
	std::vector<std::string> folders;
	void* program = dlopen(nullptr, RTLD_NOW);
	if (program == nullptr)
		return folders;
	Dl_serinfo size;
	if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
		std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
		auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
		*info = size;
		if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(program, RTLD_DI_SERINFO, info) == 0)
			for (unsigned i = 0; i < info->dls_cnt; i++)
				folders.push_back(info->dls_serpath[i].dls_name);
	}
	dlclose(program);
	return folders;
}

void* load(const char* module)
{
	for (const std::string& folder : search_folders()) {
		std::string path = folder + "/" + module;
		if (access(path.c_str(), F_OK) == 0)
			return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	}
	return nullptr;
}

// Every module asked for, by file name, with its handle (nullptr: it could not be loaded);
// guarded by gLoadLock.
std::map<std::string, void*>& opened_modules()
{
	static auto* opened = new std::map<std::string, void*>();
	return *opened;
}

void* open_module(const char* module)
{
	std::map<std::string, void*>* opened = &opened_modules();
	auto it = opened->find(module);
	if (it != opened->end())
		return it->second;
	if (gLoadingStopped)
		return nullptr;
	// Looked for by name in those folders only, never in the working folder.
	void* handle = load(module);
	(*opened)[module] = handle;
	if (handle != nullptr) {
		QuietLibrariesLoadedSince();
		static const ModuleHost host = {&band_pool::Own()};
		if (auto start = reinterpret_cast<ModuleStart>(dlsym(handle, GP_MODULE_START)))
			start(&host);
	}
	return handle;
}

// The module's open for this name, loading the module when needed; nullptr when it cannot be
// loaded.
TranslatorOpen loaded_open(const char* module, const char* name)
{
	std::lock_guard<std::mutex> hold(gLoadLock);
	void* handle = open_module(module);
	if (handle == nullptr)
		return nullptr;
	auto lookup = reinterpret_cast<TranslatorLookup>(dlsym(handle, GP_TRANSLATOR_LOOKUP));
	return lookup != nullptr ? lookup(name) : nullptr;
}

}  // namespace

void StopLoadingModules()
{
	std::lock_guard<std::mutex> hold(gLoadLock);
	if (!gLoadingStopped) {
		for (const auto& [name, handle] : opened_modules()) {
			auto prepare = handle != nullptr
				? reinterpret_cast<ModulePrepare>(dlsym(handle, GP_MODULE_PREPARE)) : nullptr;
			if (prepare != nullptr)
				prepare();
		}
	}
	gLoadingStopped = true;
}

std::vector<std::string> ModuleFolders()
{
	return search_folders();
}

bool TranslatorEntry::Load() const
{
	return open != nullptr || (module != nullptr && loaded_open(module, name) != nullptr);
}

std::unique_ptr<PictureDecoder> TranslatorEntry::Open(const uint8* data, size_t length,
	TranslatorResult* result) const
{
	TranslatorOpen decode = open != nullptr ? open : module != nullptr ? loaded_open(module, name) : nullptr;
	if (decode == nullptr) {
		*result = TranslatorResult::kCannotRead;
		return nullptr;
	}
	return decode(data, length, result);
}

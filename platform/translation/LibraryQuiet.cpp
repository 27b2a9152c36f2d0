// The quieting works by answering the C library's checked printf entry points (the ones that
// the libraries' builds call) from the program itself: the dynamic linker binds every library's
// call to the program's own definition. Each call looks at where it came from; a call from the
// code of one of the noisy libraries, to a standard stream, prints nothing. Every other call goes
// on to the C library's own function.
#undef _FORTIFY_SOURCE
#include "translation/LibraryQuiet.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Libraries that print to the standard streams by themselves, by the start of their file name.
constexpr const char* kNoisyLibraries[] = {
	"libjxl.so", "libjxl_threads.so", "libdav1d.so", "libde265.so", "libheif.so", "libaom.so",
};

struct CodeRange {
	uintptr_t start, end;
};

// Room for the executable segments of every noisy library. Entries are only ever added (a
// decoder loaded later brings its libraries); readers see those published by the count.
constexpr int kMaxRanges = 32;
CodeRange gRanges[kMaxRanges];
std::atomic<int> gRangeCount{0};
std::mutex gScanLock;
std::once_flag gFound;

bool is_noisy(const char* path)
{
	if (path == nullptr)
		return false;
	const char* leaf = strrchr(path, '/');
	leaf = leaf ? leaf + 1 : path;
	for (const char* prefix : kNoisyLibraries)
		if (strncmp(leaf, prefix, strlen(prefix)) == 0)
			return true;
	return false;
}

bool known(uintptr_t start)
{
	int count = gRangeCount.load(std::memory_order_acquire);
	for (int i = 0; i < count; i++)
		if (gRanges[i].start == start)
			return true;
	return false;
}

// With gScanLock held.
int collect_ranges(struct dl_phdr_info* info, size_t, void*)
{
	if (!is_noisy(info->dlpi_name))
		return 0;
	for (int i = 0; i < info->dlpi_phnum; i++) {
		const ElfW(Phdr)& segment = info->dlpi_phdr[i];
		if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
			continue;
		uintptr_t start = info->dlpi_addr + segment.p_vaddr;
		int count = gRangeCount.load(std::memory_order_relaxed);
		if (known(start) || count >= kMaxRanges)
			continue;
		gRanges[count] = CodeRange{start, start + segment.p_memsz};
		gRangeCount.store(count + 1, std::memory_order_release);
	}
	return 0;
}

void scan()
{
	std::lock_guard<std::mutex> hold(gScanLock);
	dl_iterate_phdr(collect_ranges, nullptr);
}

void find_ranges()
{
	std::call_once(gFound, scan);
}

bool called_from_noisy_library(void* caller)
{
	find_ranges();
	uintptr_t address = reinterpret_cast<uintptr_t>(caller);
	int count = gRangeCount.load(std::memory_order_acquire);
	for (int i = 0; i < count; i++)
		if (address >= gRanges[i].start && address < gRanges[i].end)
			return true;
	return false;
}

bool is_standard_stream(FILE* stream)
{
	return stream == stdout || stream == stderr;
}

typedef int (*vfprintf_chk_function)(FILE*, int, const char*, va_list);

vfprintf_chk_function real_vfprintf_chk()
{
	static std::atomic<vfprintf_chk_function> real{nullptr};
	vfprintf_chk_function f = real.load(std::memory_order_acquire);
	if (f == nullptr) {
		f = reinterpret_cast<vfprintf_chk_function>(dlsym(RTLD_NEXT, "__vfprintf_chk"));
		real.store(f, std::memory_order_release);
	}
	return f;
}

}  // namespace

void QuietLibrariesLoadedSince()
{
	scan();
}

extern "C" int __vfprintf_chk(FILE* stream, int flag, const char* format, va_list args)
{
	if (is_standard_stream(stream) && called_from_noisy_library(__builtin_return_address(0)))
		return 0;
	vfprintf_chk_function real = real_vfprintf_chk();
	return real ? real(stream, flag, format, args) : vfprintf(stream, format, args);
}

extern "C" int __fprintf_chk(FILE* stream, int flag, const char* format, ...)
{
	if (is_standard_stream(stream) && called_from_noisy_library(__builtin_return_address(0)))
		return 0;
	va_list args;
	va_start(args, format);
	vfprintf_chk_function real = real_vfprintf_chk();
	int written = real ? real(stream, flag, format, args) : vfprintf(stream, format, args);
	va_end(args);
	return written;
}

extern "C" int __printf_chk(int flag, const char* format, ...)
{
	if (called_from_noisy_library(__builtin_return_address(0)))
		return 0;
	va_list args;
	va_start(args, format);
	vfprintf_chk_function real = real_vfprintf_chk();
	int written = real ? real(stdout, flag, format, args) : vfprintf(stdout, format, args);
	va_end(args);
	return written;
}

#include "translation/DecodeService.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "graphics/Bitmap.h"
#include "graphics/SharedBitmap.h"
#include "sandbox/DecodeProtocol.h"
#include "sandbox/HelperServe.h"
#include "sandbox/Lockdown.h"
#include "support/BandPool.h"
#include "support/SystemInfo.h"
#include "translation/FileBytes.h"
#include "translation/PictureFile.h"
#include "translation/PixelSink.h"
#include "translation/TranslatorRoster.h"

namespace {

// Text in the three generic families: fontconfig reads its configuration and caches, and the
// faces that SVG text falls back to are opened, before the lock. Text in a face not opened
// here cannot be drawn later (the filter allows no open), which costs that picture.
constexpr char kWarmSvg[] =
	"<svg xmlns='http://www.w3.org/2000/svg' width='48' height='16'>"
	"<text x='0' y='12' font-family='sans-serif' font-size='10'>Ag</text>"
	"<text x='16' y='12' font-family='serif' font-size='10'>Ag</text>"
	"<text x='32' y='12' font-family='monospace' font-size='10'>Ag</text></svg>";

// The character sets an XML prolog (SVG) most often names beside UTF-8 and UTF-16, which the C
// library converts from modules of its own; each stays loaded for the helper's life.
constexpr const char* kCharacterSets[] = {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252",
	"WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255", "WINDOWS-1256", "WINDOWS-1257", "ISO-8859-2",
	"ISO-8859-5", "ISO-8859-7", "ISO-8859-9", "ISO-8859-15", "KOI8-R", "SHIFT_JIS", "EUC-JP",
	"EUC-KR", "GB18030", "BIG5"};

// What every helper needs before the lock, whatever it decodes.
void prepare_process()
{
	// One heap for every thread: the C library sizes its per-thread heaps by reading the
	// processor count, and trims them after reading a setting, each from a file it opens on
	// first need, which would come after the lock.
	mallopt(M_ARENA_MAX, 1);
	// The time zone (dates in metadata), read from its file once.
	tzset();
}

void load_modules(BTranslatorRoster* roster)
{
	for (const char* set : kCharacterSets)
		iconv_open("UTF-8", set);  // kept open, and the module with it
	// Loading the SVG module and drawing the text above (fontconfig's configuration and faces)
	// take about two thirds of a modules helper's start, for which the first HEIF or AVIF
	// picture waits: the other modules load on a thread of their own meanwhile (the loads
	// themselves take turns: the kit and the dynamic loader each load one at a time). The
	// text is drawn on this thread, which decodes later: drawn on another, files of other
	// character sets than UTF-8 could not be read after the lock. The modules' libraries are
	// reached only through the modules: a helper for the built-in formats loads none of them,
	// and starts that much sooner. Each module opens what its libraries need at
	// StopLoadingModules.
	std::thread others([roster] {
		for (const TranslatorEntry& entry : roster->Entries())
			entry.Load();
	});
	TranslatorResult result;
	delete roster->Decode(reinterpret_cast<const uint8*>(kWarmSvg), sizeof(kWarmSvg) - 1, &result);
	others.join();
}

DecodeStatus status_of(TranslatorResult result)
{
	switch (result) {
		case TranslatorResult::kOk: return DecodeStatus::kDecoded;
		case TranslatorResult::kNotMine: return DecodeStatus::kNotPicture;
		case TranslatorResult::kBroken: return DecodeStatus::kBroken;
		case TranslatorResult::kCannotRead: return DecodeStatus::kCannotRead;
	}
	return DecodeStatus::kBroken;
}

// How many threads fill a picture's fresh pages while it decodes. One goes ahead of the
// decoder's bands for most of a large picture; more contend with the decoder (and with each
// other) and made the decode slower in measurement.
constexpr int32 kFillThreads = 1;

shared_bitmap::PageFiller gFiller;

// Below this, starting a filler costs more than the decoder's own faults.
constexpr size_t kFilledAlongside = size_t(2) << 20;

// The pixels of a picture: a fresh memfd. A sealed memfd can never be written again, so every
// picture needs fresh pages (where decoding in process reuses a buffer); for a large picture
// they are filled on a thread of their own while it decodes. For a decode ahead of need that
// thread starts from the decode's, whose lowered priority it takes.
BBitmap* picture_bitmap(int32 width, int32 height, color_space space, int* memfd)
{
	gFiller.Finish();
	if (shared_bitmap::PixelBytes(width, height) < kFilledAlongside)
		return shared_bitmap::Create(width, height, space, memfd);
	BBitmap* bitmap = shared_bitmap::Create(width, height, space, memfd, false);
	gFiller.Start(bitmap, kFillThreads, band_pool::Threads());
	return bitmap;
}

// The picture file last decoded, mapped until its reply has gone.
struct Mapping {
	void* bits = nullptr;
	size_t length = 0;
};

Mapping gFileMapping;

void after_reply()
{
	if (gFileMapping.bits != nullptr)
		munmap(gFileMapping.bits, gFileMapping.length);
	gFileMapping = Mapping();
}

DecodeStatus decode_file(BTranslatorRoster* roster, int file, uint64 pixelLimit,
	helper_serve::Picture* picture)
{
	struct stat st;
	if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode))
		return DecodeStatus::kFileError;
	if (st.st_size == 0)
		return DecodeStatus::kNotPicture;
	if (st.st_size < 0 || uint64(st.st_size) > PictureFile::kMaxFileBytes)
		return DecodeStatus::kFileError;
	size_t length = size_t(st.st_size);
	// Mapped, not read: the helper's own copy of the file would cost a copy and memory. A file
	// cut short under the mapping faults the helper, which costs this picture only. Its pages
	// are mapped in as the translator reads them (not all at once), so that one that reads
	// front to back and lets go behind it (PNG) holds little of a large file at any time.
	void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file, 0);
	if (mapped == MAP_FAILED)
		return DecodeStatus::kFileError;
	madvise(mapped, length, MADV_WILLNEED);  // a file not in the page cache is read ahead
	const uint8* data = static_cast<const uint8*>(mapped);
	file_bytes::MappedFile announced(data, length);
	// The bitmap the table's decode writes into is a fresh memfd's mapping.
	int memfd = -1;
	bool tooLarge = false;
	// Over the limit, a picture is refused from its header, before the decoder takes memory of
	// its own for it.
	auto fits = [&tooLarge, pixelLimit](int32 width, int32 height, color_space) {
		tooLarge = pixelLimit != 0 && uint64(width) * uint64(height) * 4 > pixelLimit;
		return !tooLarge;
	};
	auto make = [&memfd](int32 width, int32 height, color_space space) -> BBitmap* {
		if (memfd >= 0)
			close(memfd);
		return picture_bitmap(width, height, space, &memfd);
	};
	TranslatorResult result = TranslatorResult::kNotMine;
	std::unique_ptr<BBitmap> bitmap(
		roster->Decode(roster->Identify(data, length), data, length, &result, make, fits));
	if (bitmap) {
		picture->width = bitmap->Width();
		picture->height = bitmap->Height();
		picture->space = bitmap->ColorSpace();
	}
	// The filler is done with the pages; the writable mapping goes on the releaser's thread, and
	// the seal holds against every write from then on.
	gFiller.Finish();
	bitmap.reset();
	if (result == TranslatorResult::kOk && shared_bitmap::Seal(memfd) == B_OK) {
		picture->memfd = memfd;
	} else {
		if (memfd >= 0)
			close(memfd);
		if (result == TranslatorResult::kOk)
			result = TranslatorResult::kCannotRead;
	}
	// Letting go of the file's pages takes milliseconds for a large one: after the reply.
	gFileMapping = {mapped, length};
	return tooLarge && result != TranslatorResult::kOk ? DecodeStatus::kTooLarge : status_of(result);
}

// How far below a decode someone waits for a decode ahead of need runs (app/DecodeAhead.cpp
// says why no further).
constexpr int32 kAheadNiceness = 2;

// A decode ahead of need runs on a thread of its own, whose priority it lowers for good, on one
// core (the shared thread pool's bands run on that thread), and within its pixel limit.
DecodeStatus decode_as_asked(BTranslatorRoster* roster, int file, const DecodeRequest& request,
	helper_serve::Picture* picture)
{
	if ((request.flags & decode_protocol::kAheadOfNeed) == 0)
		return decode_file(roster, file, request.pixelLimit, picture);
	DecodeStatus status = DecodeStatus::kCannotRead;
	std::thread ahead([&] {
		(void)system_info::LowerThreadPriority(kAheadNiceness);  // it only runs slower otherwise
		const std::atomic<bool> quiet{true};
		band_pool::SetThreadQuiet(&quiet);
		status = decode_file(roster, file, request.pixelLimit, picture);
		band_pool::SetThreadQuiet(nullptr);
	});
	ahead.join();
	return status;
}

// How many processors there are, as asked before the lock. The C library reads it from a file
// under /sys at every call, which the lock forbids; thread pools (libjxl's, libheif's) ask for
// it at every picture.
struct Processors {
	long online = 1;
	long configured = 1;
	bool known = false;
};

Processors gProcessors;

void count_processors()
{
	gProcessors.online = sysconf(_SC_NPROCESSORS_ONLN);
	gProcessors.configured = sysconf(_SC_NPROCESSORS_CONF);
	gProcessors.known = true;
}

}  // namespace

// The helper answers these itself once it has counted (and the program exports them, so the
// libraries it loads call these); sysconf passes every other question on. Not instrumented by
// the thread sanitizer, whose runtime asks sysconf before its own memory is set up.
#define GP_UNINSTRUMENTED __attribute__((no_sanitize_thread, no_sanitize_address))
extern "C" __attribute__((visibility("default"))) GP_UNINSTRUMENTED int get_nprocs() noexcept
{
	return gProcessors.known ? int(gProcessors.online) : int(__sysconf(_SC_NPROCESSORS_ONLN));
}

extern "C" __attribute__((visibility("default"))) GP_UNINSTRUMENTED int get_nprocs_conf() noexcept
{
	return gProcessors.known ? int(gProcessors.configured) : int(__sysconf(_SC_NPROCESSORS_CONF));
}

extern "C" __attribute__((visibility("default"))) GP_UNINSTRUMENTED long sysconf(int name) noexcept
{
	if (gProcessors.known && name == _SC_NPROCESSORS_ONLN)
		return gProcessors.online;
	if (gProcessors.known && name == _SC_NPROCESSORS_CONF)
		return gProcessors.configured;
	return __sysconf(name);
}

// GdkPixbuf's XPM loader copies the file it is given into a temporary file and parses that,
// which the lock forbids to create; in the helper the temporary file is a memfd, which its
// loader writes, rewinds and reads like any file, and its removal is a no-op. Until the loader
// reads from memory. Written against GLib's declarations without its headers, so that the
// helper does not link GLib (only the modules that use it load it): the name is freed with
// g_free, which has been the C library's free since GLib 2.46.
constexpr char kTemporaryName[] = "memfd:glimmerpix-decode-temporary";

struct GError;

extern "C" __attribute__((visibility("default"))) int g_file_open_tmp(const char*, char** nameUsed,
	GError**)
{
	int fd = memfd_create("glimmerpix-decode-temporary", MFD_CLOEXEC);
	if (fd >= 0 && nameUsed != nullptr)
		*nameUsed = strdup(kTemporaryName);
	return fd;
}

extern "C" __attribute__((visibility("default"))) int g_unlink(const char* name)
{
	if (name != nullptr && strcmp(name, kTemporaryName) == 0)
		return 0;
	errno = EACCES;
	return -1;
}

int RunDecoderHelper(BTranslatorRoster* roster, int argc, char** argv)
{
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	bool builtInOnly = false;
	for (int i = 1; i < argc; i++)
		builtInOnly = builtInOnly || strcmp(argv[i], kBuiltInOnlyArgument) == 0;
	int socket = decode_protocol::kHelperSocket;
	int type = 0;
	socklen_t size = sizeof(type);
	if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET)
		return 2;  // started by hand, not by a viewer
	fcntl(socket, F_SETFD, FD_CLOEXEC);
	// Nothing of the viewer's but the standard streams and the socket.
	close_range(decode_protocol::kHelperSocket + 1, ~0U, 0);
	// No parent-death signal: it follows the thread that started the helper, not the viewer.
	// A helper whose viewer has gone reads the end of its socket and returns.
	count_processors();
	prepare_process();
	// A helper for the built-in formats has a table of those rows alone, and loads no module
	// (a built-in format that needs one for some files, as icons with bitmap entries do,
	// cannot read those here: the viewer hands them on to a helper with modules).
	static BTranslatorRoster builtIn;
	if (builtInOnly) {
		for (const TranslatorEntry& entry : roster->Entries()) {
			if (entry.module == nullptr)
				builtIn.AddTranslator(entry);
		}
		roster = &builtIn;
	} else {
		load_modules(roster);
	}
	StopLoadingModules();
	lockdown::Settings settings;
	settings.readable = lockdown::DecoderFolders(ModuleFolders());
	return helper_serve::Serve(socket, settings,
		[roster](int file, const DecodeRequest& request, helper_serve::Picture* picture) {
			return decode_as_asked(roster, file, request, picture);
		},
		after_reply);
}

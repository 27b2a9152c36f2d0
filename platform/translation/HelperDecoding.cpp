#include "translation/HelperDecoding.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/Bitmap.h"
#include "sandbox/DecoderPool.h"
#include "translation/DecodeService.h"
#include "translation/TranslatorRoster.h"
#include "support/BandPool.h"

#ifndef GP_DECODE_IN_HELPER
#define GP_DECODE_IN_HELPER 0
#endif

namespace helper_decoding {

namespace {

constexpr const char* kHelperProgram = "glimmerpix-decode";

enum class Mode { kInProcess, kHelperOrInProcess, kHelperOnly };

Mode chosen_mode()
{
	const char* asked = getenv("GLIMMERPIX_DECODE");
	if (asked != nullptr && strcmp(asked, "in-process") == 0)
		return Mode::kInProcess;
	if (asked != nullptr && strcmp(asked, "helper") == 0)
		return Mode::kHelperOnly;
	return GP_DECODE_IN_HELPER ? Mode::kHelperOrInProcess : Mode::kInProcess;
}

// The helper beside the decoder modules; GLIMMERPIX_DECODE_HELPER names another (the tests'
// helper with its hostile translators).
std::string helper_program()
{
	const char* named = getenv("GLIMMERPIX_DECODE_HELPER");
	if (named != nullptr && named[0] == '/')
		return named;
	for (const std::string& folder : ModuleFolders()) {
		std::string path = folder + "/" + kHelperProgram;
		if (access(path.c_str(), X_OK) == 0)
			return path;
	}
	return std::string();
}

// Two kinds of helper: those for the formats built into the program, which load nothing and
// are ready within milliseconds of their start (the first picture should not wait for more),
// and those that load every decoder module first, started when a file of a module's format is
// first met.
struct State {
	Mode mode = Mode::kInProcess;
	// Never destroyed: helpers end with the program.
	DecoderPool* builtIn = nullptr;
	DecoderPool* modules = nullptr;
	std::atomic<bool> reported{false};
};

DecoderPool* make_pool(const std::string& program, bool builtInOnly)
{
	DecoderPool::Options options;
	options.program = program;
	if (builtInOnly)
		options.arguments.push_back(kBuiltInOnlyArgument);
	// One helper for each thread the decodes may use, up to the pool's most; one by one where
	// the cores are too few for all their starts beside the program's own two threads (the
	// window's and the display's), so that the first picture's helper starts alone.
	options.helpers = std::clamp(band_pool::Threads(), int32(1), DecoderPool::kMostHelpers);
	options.oneByOne = band_pool::Threads() < options.helpers + 2;
	return new DecoderPool(options);
}

State& state()
{
	static std::once_flag once;
	static State s;
	std::call_once(once, [] {
		s.mode = chosen_mode();
		if (s.mode == Mode::kInProcess)
			return;
		std::string program = helper_program();
		if (program.empty())
			return;
		s.builtIn = make_pool(program, true);
		s.modules = make_pool(program, false);
		s.builtIn->Start();
	});
	return s;
}

bool use_helper(State& s)
{
	bool helper = s.builtIn != nullptr && s.builtIn->Usable() && s.modules->Usable();
	if (getenv("GLIMMERPIX_DECODE_REPORT") != nullptr && !s.reported.exchange(true)) {
		fprintf(stderr, "glimmerpix: pictures are decoded %s\n",
			helper ? "in locked-down helper processes"
			: s.mode == Mode::kHelperOnly ? "nowhere (no helper can run)" : "in process");
	}
	return helper;
}

TranslatorResult result_of(DecodeStatus status)
{
	switch (status) {
		case DecodeStatus::kDecoded: return TranslatorResult::kOk;
		case DecodeStatus::kNotPicture: return TranslatorResult::kNotMine;
		case DecodeStatus::kCannotRead: return TranslatorResult::kCannotRead;
		case DecodeStatus::kFileError: return TranslatorResult::kCannotRead;
		case DecodeStatus::kBroken: return TranslatorResult::kBroken;
		case DecodeStatus::kHelperFailed: return TranslatorResult::kBroken;
		case DecodeStatus::kTooLarge: return TranslatorResult::kCannotRead;
	}
	return TranslatorResult::kBroken;
}

}  // namespace

void Prepare()
{
	state();
}

BBitmap* DecodeFile(const char* path, bool* handled, TranslatorResult* result)
{
	*result = TranslatorResult::kCannotRead;
	State& s = state();
	*handled = s.mode == Mode::kHelperOnly;
	if (!use_helper(s))
		return nullptr;
	*handled = true;
	if (path == nullptr)
		return nullptr;
	// Non-blocking, so that a FIFO without a writer returns at once; fstat then tells a regular
	// file from everything else before a byte is read or the descriptor goes anywhere.
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return nullptr;
	struct stat st;
	BBitmap* bitmap = nullptr;
	uint8 head[TranslatorEntry::kSniffBytes];
	ssize_t got = -1;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
		got = pread(fd, head, sizeof(head), 0);
		// Regular files ignore O_NONBLOCK on local file systems; where one does not, the
		// descriptor goes back to blocking reads.
		if (got < 0 && errno == EAGAIN && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
			got = pread(fd, head, sizeof(head), 0);
	}
	// Only the sniffs read the first bytes here, to send each file to the helper that has its
	// decoder, and to leave a file that no translator claims at one small read. The helper
	// identifies the file again itself.
	const TranslatorEntry* entry = got > 0
		? BTranslatorRoster::Default()->Identify(head, size_t(got)) : nullptr;
	if (got >= 0 && entry == nullptr)
		*result = TranslatorResult::kNotMine;
	if (entry != nullptr) {
		// A thread that decodes ahead of need asks the helper to keep to what it keeps to here.
		DecoderPool::Asked asked;
		BBitmap::Ceiling* ceiling = BBitmap::ThreadCeiling();
		if (band_pool::ThreadIsQuiet())
			asked.flags |= decode_protocol::kAheadOfNeed;
		if (ceiling != nullptr)
			asked.pixelLimit = std::max<uint64>(1, ceiling->bytes.load());
		DecoderPool* pool = entry->module == nullptr ? s.builtIn : s.modules;
		pool->Start();  // the first file of a module's format starts the module helpers
		DecodeStatus status;
		bitmap = pool->Decode(fd, &status, asked);
		if (status == DecodeStatus::kCannotRead && pool == s.builtIn) {
			pool = s.modules;
			pool->Start();
			bitmap = pool->Decode(fd, &status, asked);
		}
		*result = result_of(status);
		if (status == DecodeStatus::kTooLarge && ceiling != nullptr)
			ceiling->refused.store(true);
		// A system where no helper can lock itself down learns it from the first one's greeting;
		// that picture, and every later one, is then decoded here unless helpers were insisted on.
		if (status == DecodeStatus::kHelperFailed && !pool->Usable() && s.mode != Mode::kHelperOnly)
			*handled = false;
	}
	close(fd);
	return bitmap;
}

}  // namespace helper_decoding

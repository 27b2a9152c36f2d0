#include "translation/HelperDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "graphics/Bitmap.h"
#include "sandbox/DecoderPool.h"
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

struct State {
	Mode mode = Mode::kInProcess;
	DecoderPool* pool = nullptr;  // never destroyed: helpers end with the program
	bool reported = false;
};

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
		DecoderPool::Options options;
		options.program = program;
		// One helper for each thread the decodes may use, up to the pool's most.
		options.helpers = std::clamp(band_pool::Threads(), int32(1), DecoderPool::kMostHelpers);
		s.pool = new DecoderPool(options);
		s.pool->Start();
	});
	return s;
}

bool use_helper(State& s)
{
	bool helper = s.pool != nullptr && s.pool->Usable();
	if (!s.reported && getenv("GLIMMERPIX_DECODE_REPORT") != nullptr) {
		s.reported = true;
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
	// file from everything else before the descriptor goes anywhere.
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return nullptr;
	struct stat st;
	BBitmap* bitmap = nullptr;
	if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
		// A thread that decodes ahead of need asks the helper to keep to what it keeps to here.
		DecoderPool::Asked asked;
		BBitmap::Ceiling* ceiling = BBitmap::ThreadCeiling();
		if (band_pool::ThreadIsQuiet())
			asked.flags |= decode_protocol::kAheadOfNeed;
		if (ceiling != nullptr)
			asked.pixelLimit = std::max<uint64>(1, ceiling->bytes.load());
		DecodeStatus status;
		bitmap = s.pool->Decode(fd, &status, asked);
		*result = result_of(status);
		if (status == DecodeStatus::kTooLarge && ceiling != nullptr)
			ceiling->refused.store(true);
		// A system where no helper can lock itself down learns it from the first one's greeting;
		// that picture, and every later one, is then decoded here unless helpers were insisted on.
		if (status == DecodeStatus::kHelperFailed && !s.pool->Usable() && s.mode != Mode::kHelperOnly)
			*handled = false;
	}
	close(fd);
	return bitmap;
}

}  // namespace helper_decoding

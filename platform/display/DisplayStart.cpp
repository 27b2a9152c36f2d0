#include "display/DisplayStart.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "display/Display.h"

namespace display {

namespace {

// SDL's start may fork (libdbus starting a session bus helper) and the child allocates before
// it runs its program. The address sanitizer's allocator of GCC 12 is not made safe across fork,
// so a child forked while another thread allocates can hang, and SDL's start with it: under
// that sanitizer the display is connected before anything else runs, as it used to be. This
// can go once the sanitizer runtime the builds use is safe across fork (GCC 12's is not).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kConnectInBackground = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kConnectInBackground = false;
#else
constexpr bool kConnectInBackground = true;
#endif
#else
constexpr bool kConnectInBackground = true;
#endif

}  // namespace

void StartProgramDisplay()
{
	if (Display::Get() != nullptr)
		return;
	// Titles and typed text are UTF-8 only under the user's locale.
	setlocale(LC_ALL, "");
	// The connection is made while the program reads its settings and its first picture; the
	// first window waits for it. Without a display the program ends with one line: here when
	// none is named, else where the first window (on whichever thread) finds that it failed,
	// before anything has been shown or changed; an exit there would run destructors under
	// the feet of other threads.
	std::string error;
	auto failedLater = [](const std::string& why) {
		fflush(stdout);
		fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
		_exit(1);
	};
	status_t started = kConnectInBackground
		? Display::StartInBackground(std::string(), &error, failedLater)
		: Display::Start(std::string(), &error);
	if (started != B_OK) {
		fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
		exit(1);
	}
}

void StopProgramDisplay()
{
	Display::Stop();
}

}  // namespace display

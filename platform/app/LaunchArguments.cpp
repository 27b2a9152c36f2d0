// The application object is built without argc and argv, so the kit reads the command line
// itself: a function the loader runs before main copies /proc/self/cmdline (NUL-separated
// arguments) once. This runs before static initialisers of other files may have, so it touches
// only its own function-local state.
#include "app/LaunchArguments.h"

#include "app/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "storage/Entry.h"
#include "storage/EntryRef.h"
#include "support/AppDefs.h"

namespace {

// The command line is read up to this size: far above what a launch passes (one path), and
// small enough that reading it costs nothing.
constexpr size_t kMaxCommandLine = 1024 * 1024;

struct launch_state {
	std::mutex mutex;
	std::vector<std::string> arguments;
	BMessage refs{B_REFS_RECEIVED};
};

launch_state& state()
{
	// Never destroyed: looper threads may still finish while the program exits.
	static launch_state* instance = new launch_state;
	return *instance;
}

std::vector<std::string> read_command_line()
{
	std::vector<std::string> arguments;
	int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return arguments;
	std::string bytes;
	char buffer[4096];
	ssize_t n;
	while (bytes.size() < kMaxCommandLine && (n = read(fd, buffer, sizeof(buffer))) > 0)
		bytes.append(buffer, size_t(n));
	close(fd);
	size_t start = 0;
	while (start < bytes.size()) {
		size_t end = bytes.find('\0', start);
		if (end == std::string::npos)
			end = bytes.size();
		arguments.emplace_back(bytes, start, end - start);
		start = end + 1;
	}
	return arguments;
}

__attribute__((constructor)) void capture_command_line()
{
	set_launch_arguments(read_command_line());
}

}  // namespace

std::vector<std::string> launch_arguments()
{
	launch_state& s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	return s.arguments;
}

// The launch form that file managers use (the desktop entry's `glimmerpix --refs %F`): every
// argument after "--refs" names an entry, even one that begins with '-', a relative one taken
// from the working directory. They arrive together as the launch's B_REFS_RECEIVED, and the
// launch has no arguments of its own then. An entry that does not exist travels as it would
// in a received message, so the program treats both alike; only a path whose folder does not
// exist is left out, since no entry can name it.
const char* const kRefsLaunchForm = "--refs";

void set_launch_arguments(std::vector<std::string> arguments)
{
	BMessage refs(B_REFS_RECEIVED);
	if (arguments.size() >= 2 && arguments[1] == kRefsLaunchForm) {
		for (size_t i = 2; i < arguments.size(); i++) {
			BEntry entry(arguments[i].c_str());
			entry_ref ref;
			if (entry.GetRef(&ref) == B_OK)
				refs.AddRef("refs", &ref);
		}
		arguments.resize(1);
	}
	launch_state& s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	s.arguments = std::move(arguments);
	entry_ref ref;
	for (int32 i = 0; refs.FindRef("refs", i, &ref) == B_OK; i++)
		s.refs.AddRef("refs", &ref);
}

BMessage take_launch_refs()
{
	launch_state& s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	BMessage refs = s.refs;
	s.refs.MakeEmpty();
	return refs;
}

void add_launch_refs(const BMessage& refs)
{
	launch_state& s = state();
	std::lock_guard<std::mutex> guard(s.mutex);
	entry_ref ref;
	for (int32 i = 0; refs.FindRef("refs", i, &ref) == B_OK; i++)
		s.refs.AddRef("refs", &ref);
}

// The application's own calls, here so that a program that reads its launch without an
// application object (the roster in the preference server) does not link the application.
void BApplication::SetLaunchArguments(int32 argc, const char* const* argv)
{
	std::vector<std::string> arguments;
	for (int32 i = 0; argv != nullptr && i < argc; i++)
		arguments.emplace_back(argv[i] ? argv[i] : "");
	set_launch_arguments(std::move(arguments));
}

std::vector<std::string> BApplication::LaunchArguments()
{
	return launch_arguments();
}

void BApplication::AddLaunchRefs(const BMessage& refs)
{
	add_launch_refs(refs);
}

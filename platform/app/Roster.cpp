#include "app/Roster.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/Application.h"
#include "app/AppListener.h"
#include "app/LaunchArguments.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/RemoteMessaging.h"
#include "ipc/Deadline.h"
#include "ipc/IpcConnection.h"
#include "ipc/SocketPath.h"
#include "support/LargeBuffer.h"
#include "support/Resources.h"

extern char** environ;

namespace {

// The programs a signature starts; each is looked for by this name beside the running
// executable, then in the helpers' folder and where the project installs its programs.
struct RegisteredProgram {
	const char* signature;
	const char* executable;
};
const RegisteredProgram kPrograms[] = {
	{"application/x-brisvel-prefserver", "prefserver"},
	{"application/x.vnd.QEL-Glimmerpix", "glimmerpix"},
};

// A program that has not begun to listen within this time is left to start on its own; its
// caller goes on as if it were not there (the preference store falls back to files).
constexpr bigtime_t kLaunchReadyTimeout = 2000000;
// How often the launcher looks whether the new program listens yet: a look is one connect on a
// local socket, and the preference server listens a few milliseconds after it starts.
constexpr useconds_t kLaunchProbeInterval = 1000;
// A connection attempt to a local socket answers at once; this only bounds a full backlog.
constexpr bigtime_t kProbeTimeout = 100000;

const BRoster kRoster;

const char* ExecutableFor(const char* signature)
{
	for (const RegisteredProgram& program : kPrograms) {
		if (strcasecmp(program.signature, signature) == 0)
			return program.executable;
	}
	return nullptr;
}

bool IsExecutableFile(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Spawns `path` in a session of its own (a terminal's signals meant for its launcher do not cut
// it short), with default signal handling and nothing blocked, and with no descriptor of the
// launcher's but standard error (standard input and output are /dev/null): a program that outlives its launcher must not hold the
// write end of a pipe another thread is reading from (a library's helper process, say), which
// would then never see its end.
status_t Spawn(const std::string& path, pid_t* pid)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// A helper that outlives its launcher must not hold the launcher's standard output either:
	// `glimmerpix dir | wc -l` would end only when the helper does. Its errors still reach the
	// launcher's standard error.
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t all, none;
	sigfillset(&all);
	sigemptyset(&none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
	char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
	int error = posix_spawn(pid, path.c_str(), &actions, &attributes, argv, environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	return error == 0 ? B_OK : B_LAUNCH_FAILED;
}

// Waits until the new process listens under `signature` or ends; true when it has ended (and
// has been reaped).
bool WaitUntilListening(const char* signature, pid_t pid)
{
	bigtime_t deadline = ipc::DeadlineAfter(kLaunchReadyTimeout);
	for (;;) {
		int status;
		if (waitpid(pid, &status, WNOHANG) == pid)
			return true;
		if (kRoster.IsRunning(signature) || ipc::PollWaitUntil(deadline) == 0)
			return false;
		usleep(kLaunchProbeInterval);
	}
}

}  // namespace

const BRoster* be_roster = &kRoster;

BRoster::BRoster() = default;

bool BRoster::IsRunning(const char* signature) const
{
	gp_install_remote_messaging();  // so that a messenger made next can reach what runs
	std::string path;
	if (signature == nullptr || ipc::SocketPathFor(signature, &path) != B_OK)
		return false;
	ipc::IpcConnection probe;
	return probe.Connect(path, kProbeTimeout) == B_OK;
}

std::vector<std::string> BRoster::ProgramDirectories()
{
	std::vector<std::string> directories;
	char self[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (n > 0) {
		std::string exe(self, size_t(n));
		std::string here = exe.substr(0, exe.rfind('/'));
		directories.push_back(here);
		// Helpers (the preference server) are installed apart from the commands people type.
		char helpers[PATH_MAX];
		if (realpath((here + "/../" GP_HELPER_SUBDIR).c_str(), helpers) != nullptr)
			directories.push_back(helpers);
	}
	directories.push_back(GP_INSTALL_HELPERDIR);
	directories.push_back(GP_INSTALL_BINDIR);
	return directories;
}

bool BRoster::FindProgram(const char* signature, const std::vector<std::string>& directories,
	std::string* path)
{
	const char* executable = signature != nullptr ? ExecutableFor(signature) : nullptr;
	if (executable == nullptr)
		return false;
	for (const std::string& directory : directories) {
		std::string candidate = directory + "/" + executable;
		if (IsExecutableFile(candidate)) {
			*path = candidate;
			return true;
		}
	}
	return false;
}

status_t BRoster::LaunchExecutable(const char* signature, const std::string& path, team_id* team)
{
	gp_install_remote_messaging();
	pid_t pid;
	if (Spawn(path, &pid) != B_OK)
		return B_LAUNCH_FAILED;
	if (team != nullptr)
		*team = pid;
	if (!WaitUntilListening(signature, pid))
		std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
	else if (!kRoster.IsRunning(signature))
		return B_LAUNCH_FAILED;  // it ended at once and nothing listens
	return B_OK;
}

status_t BRoster::Launch(const char* signature, BMessage* message, team_id* team) const
{
	if (signature == nullptr)
		return B_BAD_VALUE;
	gp_install_remote_messaging();
	status_t result = B_OK;
	if (IsRunning(signature)) {
		result = B_ALREADY_RUNNING;
	} else {
		std::string path;
		if (!FindProgram(signature, ProgramDirectories(), &path))
			return B_LAUNCH_FAILED;
		result = LaunchExecutable(signature, path, team);
		if (result != B_OK)
			return result;
	}
	if (message != nullptr) {
		BMessenger target(signature);
		status_t sent = target.SendMessage(message);
		if (result == B_OK && sent != B_OK)
			result = sent;
	}
	return result;
}

namespace {

// The roster knows a program by its resources: only the executable whose resources carry the
// signature speaks for it (a test or a tool building an application object does not).
const app_resource_table* ResourcesNaming(const char* signature)
{
	const app_resource_table* resources = current_app_resources();
	if (signature == nullptr || resources == nullptr || resources->signature == nullptr
		|| strcasecmp(resources->signature, signature) != 0)
		return nullptr;
	return resources;
}

bool LaunchesSingly(const app_resource_table* resources)
{
	uint32 launch = resources->flags & (B_MULTIPLE_LAUNCH | B_EXCLUSIVE_LAUNCH);
	return launch == B_SINGLE_LAUNCH || launch == B_EXCLUSIVE_LAUNCH;
}

// Racing starts of a single-launch program retry their claim and their hand-over for this long
// (an instance starts and listens within milliseconds); past it the start says why and fails.
constexpr bigtime_t kStartRaceLimit = 5000000;

void ReportLostStart(const char* program, status_t status)
{
	const char* slash = strrchr(program, '/');
	const char* name = slash != nullptr ? slash + 1 : program;
	const char* why = status == B_TIMED_OUT ? "it did not take the start in time"
		: status == B_NAME_NOT_FOUND ? "it does not listen"
		: "it cannot be reached";
	fprintf(stderr, "%s: could not hand this start to the running instance (%s) nor become the "
		"instance; gave up after %d s (status 0x%x).\n",
		name[0] != '\0' ? name : "program", why, int(kStartRaceLimit / 1000000), unsigned(status));
}

std::string WorkingDirectory()
{
	char buffer[PATH_MAX];
	return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

}  // namespace

// Enforcing single launch is the roster's part: a start that finds this user's instance of a
// single-launch program running hands its arguments and entries over and ends at once.
void gp_application_started(BApplication* app, const char* signature)
{
	// Writing to a peer or a pipe that has gone is an error to handle, never the end of the
	// program. Programs this one launches get the default back (see Spawn).
	signal(SIGPIPE, SIG_IGN);
	large_buffer::KeepLargeAllocationsOutOfTheHeap();
	const app_resource_table* resources = ResourcesNaming(signature);
	if (resources == nullptr)
		return;
	status_t claimed;
	if (LaunchesSingly(resources)) {
		BMessage refs = take_launch_refs();
		std::vector<std::string> arguments = BApplication::LaunchArguments();
		claimed = gp_claim_or_hand_over(signature, arguments, WorkingDirectory(),
			refs.IsEmpty() ? nullptr : &refs, kStartRaceLimit);
		if (claimed == B_ALREADY_RUNNING) {
			fflush(stdout);
			_exit(0);
		}
		if (claimed != B_OK) {
			ReportLostStart(arguments.empty() ? "" : arguments[0].c_str(), claimed);
			fflush(stdout);
			_exit(1);
		}
		if (!refs.IsEmpty())
			add_launch_refs(refs);  // this process is the instance: they are its own to show
	} else {
		claimed = gp_claim_signature(signature);
	}
	if (claimed == B_OK)
		gp_start_application_listener(app);
	gp_install_quit_signals();
}

void gp_application_ended()
{
	gp_remove_quit_signals();
	gp_stop_application_listener();
}

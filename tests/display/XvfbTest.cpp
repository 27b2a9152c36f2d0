// The SDL backend on a real X server (Xvfb): keys sent with xdotool arrive with the right
// bytes, and the window's title and size are what X reports. Skips when Xvfb or xdotool is
// missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// How long one step may take before the test gives up on it: far above any honest wait.
constexpr int kStepTimeoutMs = 20000;

bool OnPath(const char* program)
{
	std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
	return system(cmd.c_str()) == 0;
}

// A child process whose standard output we read; killed and reaped by PID when it goes.
class Child {
public:
	// `env` entries replace those of this process with the same name. `quiet` silences the
	// child's standard error.
	Child(const std::vector<std::string>& args, const std::vector<std::string>& env, int extraFd = -1,
		bool quiet = false)
	{
		int out[2];
		if (pipe2(out, O_CLOEXEC) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, out[1], 1);
		if (extraFd >= 0)
			posix_spawn_file_actions_adddup2(&actions, extraFd, extraFd);
		if (quiet)
			posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		std::vector<char*> argv;
		for (const std::string& a : args)
			argv.push_back(const_cast<char*>(a.c_str()));
		argv.push_back(nullptr);
		std::vector<std::string> fullEnv;
		auto replaced = [&](const char* entry) {
			for (const std::string& e : env)
				if (strncmp(entry, e.c_str(), e.find('=') + 1) == 0)
					return true;
			return false;
		};
		for (char** e = environ; *e != nullptr; e++)
			if (!replaced(*e))
				fullEnv.push_back(*e);
		for (const std::string& e : env)
			fullEnv.push_back(e);
		std::vector<char*> envp;
		for (const std::string& e : fullEnv)
			envp.push_back(const_cast<char*>(e.c_str()));
		envp.push_back(nullptr);
		if (posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(out[1]);
		fOut = out[0];
	}
	~Child()
	{
		if (fPid > 0) {
			kill(fPid, SIGTERM);
			waitpid(fPid, nullptr, 0);
		}
		if (fOut >= 0)
			close(fOut);
	}
	bool Running() const { return fPid > 0; }

	// The next line of output, or false when none comes in time.
	bool ReadLine(std::string* line, int timeoutMs = kStepTimeoutMs)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
		for (;;) {
			size_t nl = fBuffer.find('\n');
			if (nl != std::string::npos) {
				*line = fBuffer.substr(0, nl);
				fBuffer.erase(0, nl + 1);
				return true;
			}
			int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count());
			if (left <= 0)
				return false;
			pollfd p{fOut, POLLIN, 0};
			if (poll(&p, 1, left) <= 0)
				return false;
			char chunk[512];
			ssize_t n = read(fOut, chunk, sizeof chunk);
			if (n <= 0)
				return false;
			fBuffer.append(chunk, size_t(n));
		}
	}

private:
	pid_t fPid = -1;
	int fOut = -1;
	std::string fBuffer;
};

std::string Output(const std::string& command)
{
	std::string out;
	FILE* p = popen(command.c_str(), "r");
	if (p == nullptr)
		return out;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
		out.append(buffer, n);
	pclose(p);
	return out;
}

TEST(XvfbTest, KeysTitleAndSizeOfARealWindow)
{
	if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xprop") || !OnPath("xwininfo"))
		GTEST_SKIP() << "skipped: Xvfb, xdotool, xprop or xwininfo is not installed";

	int displayFd[2];
	ASSERT_EQ(pipe(displayFd), 0);
	Child xvfb({"Xvfb", "-displayfd", std::to_string(displayFd[1]), "-screen", "0", "1280x1024x24",
				   "-nolisten", "tcp"}, {}, displayFd[1], true);
	close(displayFd[1]);
	ASSERT_TRUE(xvfb.Running());
	std::string number;
	{
		pollfd p{displayFd[0], POLLIN, 0};
		ASSERT_GT(poll(&p, 1, kStepTimeoutMs), 0) << "Xvfb did not start";
		char buffer[32] = {};
		ASSERT_GT(read(displayFd[0], buffer, sizeof buffer - 1), 0);
		number = std::to_string(atoi(buffer));
		close(displayFd[0]);
	}
	std::string display = "DISPLAY=:" + number;

	const std::string title = "Kit tést ü";
	// Under the address sanitizer the logger would stop inside SDL at a key typed with Ctrl
	// (see sdl-asan.supp); elsewhere the option is not read.
	const char* asan = getenv("ASAN_OPTIONS");
	std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "")
		+ (asan != nullptr && asan[0] != '\0' ? ":" : "") + "suppressions=" GP_SOURCE_DIR
		"/tests/display/sdl-asan.supp";
	Child logger({std::string(GP_BINARY_DIR) + "/tests/kit_key_logger", title, "399", "299"},
		{display, "GLIMMERPIX_BACKEND=sdl", "LC_ALL=C.UTF-8", asanOptions});
	ASSERT_TRUE(logger.Running());
	std::string line;
	ASSERT_TRUE(logger.ReadLine(&line)) << "the window never drew";
	ASSERT_EQ(line, "ready");

	std::string id = Output(display + " xdotool search --classname kit_key_logger 2>/dev/null | head -n1");
	while (!id.empty() && (id.back() == '\n'))
		id.pop_back();
	ASSERT_FALSE(id.empty()) << "no window found";

	std::string name = Output(display + " xprop -id " + id + " _NET_WM_NAME");
	EXPECT_NE(name.find("\"" + title + "\""), std::string::npos) << name;
	std::string info = Output(display + " xwininfo -id " + id);
	EXPECT_NE(info.find("Width: 400"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 300"), std::string::npos) << info;

	Output(display + " xdotool windowfocus --sync " + id + " 2>/dev/null");
	Output(display + " xdotool key --delay 20 Next Home End Left Right Up Down Delete plus minus "
		"asterisk eacute");
	const char* expected[] = {"key 0c", "key 01", "key 04", "key 1c", "key 1d", "key 1e", "key 1f",
		"key 7f", "key 2b", "key 2d", "key 2a", "key c3 a9"};
	for (const char* want : expected) {
		ASSERT_TRUE(logger.ReadLine(&line)) << "no key arrived; expected " << want;
		EXPECT_EQ(line, want);
	}

	// Ctrl changes nothing in what a key types, and the keypad's + - * and Enter type what the
	// main keys do, with Ctrl or without.
	struct KeyCase {
		const char* keys;
		const char* expected;
	} keyCases[] = {
		{"ctrl+plus", "key 2b"},
		{"ctrl+asterisk", "key 2a"},
		{"ctrl+minus", "key 2d"},
		{"KP_Add", "key 2b"},
		{"KP_Subtract", "key 2d"},
		{"KP_Multiply", "key 2a"},
		{"KP_Enter", "key 0a"},
		{"ctrl+KP_Add", "key 2b"},
		{"ctrl+KP_Subtract", "key 2d"},
		{"ctrl+KP_Multiply", "key 2a"},
		{"ctrl+KP_Enter", "key 0a"},
		{"ctrl+n", "key 6e"},
	};
	for (const KeyCase& c : keyCases) {
		Output(display + " xdotool key " + c.keys);
		ASSERT_TRUE(logger.ReadLine(&line)) << "no key arrived for " << c.keys;
		EXPECT_EQ(line, c.expected) << c.keys;
	}
}

}  // namespace

namespace {

TEST(NoDisplayTest, WithoutADisplayTheProgramSaysSoInOneLineAndFails)
{
	std::string program = std::string(GP_BINARY_DIR) + "/tests/kit_key_logger";
	std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u GLIMMERPIX_BACKEND XDG_RUNTIME_DIR=/nonexistent "
		+ program + " 2>&1 >/dev/null; echo \"status $?\"";
	std::string out = Output(command);
	size_t lines = 0;
	for (char c : out)
		lines += c == '\n';
	EXPECT_EQ(lines, 2u) << out;  // the one line, then the status
	EXPECT_NE(out.find("no display"), std::string::npos) << out;
	EXPECT_NE(out.find("status 1"), std::string::npos) << out;
}

}  // namespace

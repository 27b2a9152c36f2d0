// The shortened Compose table against libX11 itself, on a real X server (Xvfb): dead keys and
// compose sequences give the same characters as with the system's table. Skips when Xvfb or
// the system's table is missing.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/sdl/ComposeTable.h"
#include "testing/TempFolder.h"

extern char** environ;

namespace {

constexpr int kStartTimeoutMs = 20000;

// A child ended and reaped by its id when it goes out of scope.
struct Ended {
	pid_t pid = -1;
	~Ended()
	{
		if (pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
	}
};

// Keys pressed one after the other, by keysym name.
const std::vector<std::vector<const char*>> kSequences = {
	{"dead_acute", "e"}, {"dead_diaeresis", "u"}, {"dead_tilde", "n"}, {"dead_stroke", "d"},
	{"dead_circumflex", "dead_circumflex"}, {"dead_grave", "space"}, {"Multi_key", "o", "c"},
	{"Multi_key", "L", "minus"}, {"Multi_key", "backslash", "o", "slash"},
	{"Multi_key", "plus", "plus"}, {"e"},
};

// The text a local input method gives for each sequence, with the table XCOMPOSEFILE names;
// each key is pressed on the key code `keys` gives it.
std::vector<std::string> Typed(Display* display, const std::map<std::string, KeyCode>& keys)
{
	std::vector<std::string> typed;
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
	XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
	EXPECT_NE(im, nullptr);
	if (im == nullptr)
		return typed;
	XIC ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
		nullptr);
	EXPECT_NE(ic, nullptr);
	XSetICFocus(ic);
	auto lookup = [&](XEvent* event, std::string* text) {
		char buffer[64];
		KeySym keysym;
		Status status;
		int n = Xutf8LookupString(ic, &event->xkey, buffer, sizeof(buffer), &keysym, &status);
		if (n > 0)
			text->append(buffer, size_t(n));
	};
	for (const auto& sequence : kSequences) {
		std::string text;
		for (const char* name : sequence) {
			XEvent key{};
			key.xkey.type = KeyPress;
			key.xkey.display = display;
			key.xkey.window = window;
			key.xkey.same_screen = True;
			key.xkey.keycode = keys.at(name);
			if (!XFilterEvent(&key, None)) {
				lookup(&key, &text);
				continue;
			}
			// A finished sequence comes back as a key event of its own.
			while (XEventsQueued(display, QueuedAlready) > 0) {
				XEvent next;
				XNextEvent(display, &next);
				if (next.type == KeyPress && !XFilterEvent(&next, None))
					lookup(&next, &text);
			}
		}
		typed.push_back(text);
	}
	XDestroyIC(ic);
	XCloseIM(im);
	XDestroyWindow(display, window);
	return typed;
}

// Typed in a process of its own: libX11 1.8 does not survive an input method opened again in
// the same process after the first was closed.
std::vector<std::string> TypedInChild(const std::string& displayName,
	const std::map<std::string, KeyCode>& keys, const char* table)
{
	int fds[2];
	if (pipe(fds) != 0)
		return {};
	pid_t child = fork();
	if (child == 0) {
		close(fds[0]);
		if (table != nullptr)
			setenv("XCOMPOSEFILE", table, 1);
		Display* display = XOpenDisplay(displayName.c_str());
		if (display == nullptr)
			_exit(1);
		XSetLocaleModifiers("@im=none");
		std::string out;
		for (const std::string& text : Typed(display, keys))
			out += text + '\n';
		ssize_t written = write(fds[1], out.data(), out.size());
		_exit(written == ssize_t(out.size()) ? 0 : 1);
	}
	close(fds[1]);
	std::string in;
	char buffer[256];
	ssize_t n;
	while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
		in.append(buffer, size_t(n));
	close(fds[0]);
	int status = 0;
	if (child > 0)
		waitpid(child, &status, 0);
	std::vector<std::string> typed;
	if (child <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return typed;
	std::istringstream lines(in);
	for (std::string line; std::getline(lines, line);)
		typed.push_back(line);
	return typed;
}

TEST(ComposeTableXvfbTest, LibX11ComposesAlikeFromTheShortenedTable)
{
	if (system("command -v Xvfb >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "Xvfb is not installed";
	if (setlocale(LC_ALL, "C.UTF-8") == nullptr)
		GTEST_SKIP() << "no C.UTF-8 locale";
	std::string table = compose_table::LocaleTable(compose_table::kLocaleFolder, "C.UTF-8");
	if (table.empty())
		GTEST_SKIP() << "no Compose table for C.UTF-8";
	std::ifstream in(table, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	std::string shortened;
	ASSERT_TRUE(compose_table::Shorten(text.str(), &shortened));
	ASSERT_LT(shortened.size(), text.str().size());
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.WriteFile("Compose", shortened));
	ASSERT_TRUE(tmp.MakeFolder("home"));
	gptest::ScopedEnv home("HOME", (tmp / "home").c_str());
	gptest::ScopedEnv cache("XCOMPOSECACHE", nullptr), named("XCOMPOSEFILE", nullptr);
	gptest::ScopedEnv modifiers("XMODIFIERS", nullptr);

	int fds[2];
	ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
		nullptr};
	Ended xvfb;
	ASSERT_EQ(posix_spawnp(&xvfb.pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ), 0);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);
	std::string number;
	pollfd p{fds[0], POLLIN, 0};
	char c;
	while (poll(&p, 1, kStartTimeoutMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
		number += c;
	close(fds[0]);
	Display* display = number.empty() ? nullptr : XOpenDisplay((":" + number).c_str());
	ASSERT_NE(display, nullptr) << "Xvfb did not start";
	// Every key of the sequences on a key of its own, unshifted; the children's connections
	// read the changed keyboard.
	std::map<std::string, KeyCode> keys;
	int spare = 255;
	for (const auto& sequence : kSequences) {
		for (const char* name : sequence) {
			if (keys.count(name) != 0)
				continue;
			KeySym keysym = XStringToKeysym(name);
			XChangeKeyboardMapping(display, spare, 1, &keysym, 1);
			keys[name] = KeyCode(spare--);
		}
	}
	XSync(display, False);
	XCloseDisplay(display);
	std::vector<std::string> system = TypedInChild(":" + number, keys, nullptr);
	std::vector<std::string> ours = TypedInChild(":" + number, keys, (tmp / "Compose").c_str());
	ASSERT_EQ(system.size(), kSequences.size());
	EXPECT_EQ(ours, system);
	// The sequences were composed, not typed key by key.
	EXPECT_EQ(system[0], "\xc3\xa9");
	EXPECT_EQ(system[1], "\xc3\xbc");
	EXPECT_EQ(system[9], "#");
}

}  // namespace

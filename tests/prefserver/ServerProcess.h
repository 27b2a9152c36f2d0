// A real preference server started by a test in the test's own folders, known to listen once
// Start returns (it tells so through a pipe).
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class ServerProcess {
public:
	~ServerProcess()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			Wait();
		}
	}

	// A command the server is started through (prlimit, unshare ...): it is to exec the
	// program and arguments that follow it.
	void RunThrough(std::vector<std::string> prefix) { fPrefix = std::move(prefix); }
	// The server's standard error goes to this file.
	void ErrorsTo(const std::string& path) { fErrors = path; }

	pid_t Pid() const { return fPid; }

	// Starts build/prefserver with `arguments` and waits until it listens; false when it ended
	// first (for a second server: what it should do).
	bool Start(std::vector<std::string> arguments = {})
	{
		int ready[2];
		if (pipe2(ready, O_CLOEXEC) != 0)
			return false;
		int childEnd = dup(ready[1]);  // without close-on-exec: the server inherits it
		close(ready[1]);
		std::string path = std::string(GP_BINARY_DIR) + "/prefserver";
		arguments.insert(arguments.begin(), {path, "--ready-fd", std::to_string(childEnd)});
		arguments.insert(arguments.begin(), fPrefix.begin(), fPrefix.end());
		std::vector<char*> argv;
		for (std::string& a : arguments)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (!fErrors.empty())
			posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, fErrors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
		int failed = posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(childEnd);
		char byte = 0;
		ssize_t got = failed == 0 ? read(ready[0], &byte, 1) : -1;
		close(ready[0]);
		if (failed != 0)
			fPid = -1;
		return got == 1;
	}

	void Kill(int signal) { kill(fPid, signal); }

	// Waits for the server to end; its exit code, or 128 + the signal that ended it.
	int Wait()
	{
		int status = 0;
		if (fPid <= 0 || waitpid(fPid, &status, 0) != fPid)
			return -1;
		fPid = -1;
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}

private:
	pid_t fPid = -1;
	std::vector<std::string> fPrefix;
	std::string fErrors;
};

// The roster: which applications run, and starting one by its signature.
//
// An application "runs" when it listens under its signature in the user's socket directory
// (platform/app/ipc), so only this user's programs are seen and started.
#pragma once

#include <string>
#include <vector>

#include "support/SupportDefs.h"

#include "app/Forward.h"

class BRoster {
public:
	BRoster();

	// True when an application with this signature (compared without regard to case) accepts
	// messages now.
	bool IsRunning(const char* signature) const;

	// Starts the program registered for `signature` (never through a shell) and returns once
	// it listens, once it has ended, or after a short wait, whichever is first. `message`, when
	// given, is then delivered to it. *team receives the new process's id. B_LAUNCH_FAILED when
	// no program is registered or found; B_ALREADY_RUNNING when one already runs, which gets
	// `message` all the same. The roster reaps the process when it ends.
	status_t Launch(const char* signature, BMessage* message = NULL, team_id* team = NULL) const;

	// The executable registered for `signature`, looked for in `directories` in turn; false
	// when none is registered or none of them holds it as an executable file.
	static bool FindProgram(const char* signature, const std::vector<std::string>& directories,
		std::string* path);
	// Where Launch looks: the running executable's folder, then the install location.
	static std::vector<std::string> ProgramDirectories();
	// Launch's second half: starts the executable `path` as the program of `signature` and
	// waits for it as Launch does.
	static status_t LaunchExecutable(const char* signature, const std::string& path, team_id* team = NULL);
};

extern const BRoster* be_roster;

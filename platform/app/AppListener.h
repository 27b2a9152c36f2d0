// An application as other processes of its user see it: reachable under its signature, one
// instance when it launches singly, and ended by the usual signals as its Quit would end it.
//
// The order a program takes (BApplication's constructor and destructor do it through
// gp_application_started and gp_application_ended, below):
//   1. gp_claim_signature(signature): B_ALREADY_RUNNING when this user's instance runs.
//   2. for a single-launch program in that case: gp_hand_over_launch(...), then exit.
//   3. otherwise gp_start_application_listener(app) and gp_install_quit_signals().
//   4. when the application ends: gp_stop_application_listener().
#pragma once

#include <string>
#include <vector>

#include "support/SupportDefs.h"

#include "app/Forward.h"

// Takes the socket of `signature` for this process, so that no second instance of this user
// can take it. B_OK, B_ALREADY_RUNNING, or the error of the socket directory.
status_t gp_claim_signature(const char* signature);

// Delivers what other processes send to `app`'s looper from now on, from a thread of its own;
// a request's reply goes back to its sender, and a request that dies unanswered gets a reply
// whose what is B_NO_REPLY. Needs a claimed signature (B_NO_INIT otherwise).
status_t gp_start_application_listener(BApplication* app);

// Stops delivering and gives up the signature; waits for the listener's thread. Any thread
// but the listener's.
void gp_stop_application_listener();

// Hands a start's arguments to the running instance of `signature` as B_ARGV_RECEIVED
// ("argc", "argv", and "cwd", the directory against which the relative paths among them have
// already been made absolute), and `refs` (when not NULL, with "refs") as B_REFS_RECEIVED.
// B_OK once delivered; the caller then exits.
status_t gp_hand_over_launch(const char* signature, const std::vector<std::string>& arguments,
	const std::string& workingDirectory, const BMessage* refs);

// For a single-launch program: claims `signature`, or hands this start over (as above) to the
// instance that holds it. When many start at once an instance may be starting (its socket not
// yet there) or ending (its socket gone); both steps are then tried again until one succeeds
// or `timeLimit` µs have passed. B_OK: this process is the instance (the signature is claimed);
// B_ALREADY_RUNNING: handed over, the caller exits; any other status: neither could be done.
status_t gp_claim_or_hand_over(const char* signature, const std::vector<std::string>& arguments,
	const std::string& workingDirectory, const BMessage* refs, bigtime_t timeLimit);

// SIGTERM, SIGINT and SIGHUP post B_QUIT_REQUESTED to be_app, so that the program ends the way
// its Quit command ends it; a second such signal while that runs ends the process at once.
// Idempotent.
status_t gp_install_quit_signals();
// Stops the thread that turns signals into messages (before be_app goes away).
void gp_remove_quit_signals();

// The whole sequence above, defined beside the roster, for the executable whose resources carry
// `signature` (any other program, a test building an application object for one, is left
// alone): claims the signature; when this user's instance of a single-launch program runs,
// hands over this start's arguments and launch refs and ends the process (exit code 0 once
// delivered); otherwise starts the listener and the quit signals. SIGPIPE is ignored either
// way. BApplication's constructor calls it first.
void gp_application_started(BApplication* app, const char* signature);
// Undoes it; BApplication's destructor calls it first.
void gp_application_ended();

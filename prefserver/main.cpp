// The preference server: keeps the settings of this user's programs, answering 'save', 'use '
// and 'load' on its socket. One runs per user; it ends by itself once nobody has talked to it
// for a while, and the next program that needs it starts it again.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ipc/IpcServer.h"
#include "prefs/Preference.h"
#include "prefserver/PrefService.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"

namespace {

// With nobody connected for this long the server ends; it costs nothing to start again, and a
// client that is launching it connects within the roster's two seconds.
constexpr long kDefaultIdleSeconds = 60;

const char* const kDatabaseName = "prefs.sqlite";

// What the server lets its clients hold (see ServerLimits). A program's settings are a few
// hundred bytes; these bound the server's memory at some 50 MiB above what it needs to run,
// whatever a local process sends: 16 MiB of requests under way, 16 MiB of replies waiting,
// 8 MiB of settings kept for the time being (PrefService), 32 connections.
ipc::ServerLimits ServerLimits()
{
	ipc::ServerLimits limits;
	limits.maxConnections = 32;
	limits.maxFramePayload = 1u << 20;
	limits.maxHeldInput = 16u << 20;
	limits.maxQueuedOutput = 2u << 20;
	limits.maxQueuedOutputTotal = 16u << 20;
	return limits;
}

ipc::IpcServer* gServer = nullptr;

void StopOnSignal(int)
{
	if (gServer != nullptr)
		gServer->Stop();  // one write to an eventfd: safe in a signal handler
}

struct Options {
	long idleSeconds = kDefaultIdleSeconds;
	int readyFd = -1;  // written to and closed once the server listens
};

bool ParseNumber(const char* text, long lowest, long* value)
{
	char* end;
	errno = 0;
	long number = strtol(text, &end, 10);
	if (errno != 0 || end == text || *end != '\0' || number < lowest)
		return false;
	*value = number;
	return true;
}

bool ParseOptions(int argc, char** argv, Options* options)
{
	for (int i = 1; i < argc; i++) {
		long number;
		if (strcmp(argv[i], "--idle-exit") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], 1, &number))
			options->idleSeconds = number;
		else if (strcmp(argv[i], "--ready-fd") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], 0, &number))
			options->readyFd = int(number);
		else
			return false;
		i++;
	}
	return true;
}

status_t SettingsFolder(std::string* folder)
{
	BPath settings;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true) != B_OK || settings.Path() == nullptr)
		return B_ENTRY_NOT_FOUND;
	*folder = std::string(settings.Path()) + "/PrefServer";
	if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST)
		return B_PERMISSION_DENIED;
	return B_OK;
}

// One line on standard error for a save that did not reach the disk; the viewer does not look
// at the result of its save, so this is where the user learns of it.
void ReportFailedSave(const BMessage& reply, const PrefStore& store, const std::string& folder)
{
	if (reply.what != kPrefFailed)
		return;
	if (store.IsReadOnly()) {
		fprintf(stderr, "prefserver: settings not saved: the folder %s cannot be written.\n", folder.c_str());
		return;
	}
	int32 status = B_ERROR;
	reply.FindInt32(kPrefStatusField, &status);
	fprintf(stderr, "prefserver: settings not saved in %s (status 0x%x).\n", folder.c_str(), unsigned(status));
}

struct Context {
	ipc::IpcServer& server;
	PrefService& service;
	const PrefStore& store;
	const std::string& folder;
};

status_t Answer(const Context& context, ipc::ConnectionId id, const ipc::PeerCredentials& peer,
	ipc::Frame& frame)
{
	BMessage request;
	if (request.Unflatten(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()) != B_OK)
		return B_BAD_DATA;
	BMessage reply;
	context.service.Handle(request, peer.uid, &reply);
	if (request.what == kPrefSave)
		ReportFailedSave(reply, context.store, context.folder);
	if (frame.kind != ipc::kFrameRequest)
		return B_OK;
	ssize_t size = reply.FlattenedSize();
	std::vector<char> bytes(size > 0 ? size_t(size) : 0);
	if (size < 0 || reply.Flatten(bytes.data(), size) != B_OK)
		return B_ERROR;
	context.server.Reply(id, bytes.data(), bytes.size());  // a client that has gone needs no answer
	return B_OK;
}

}  // namespace

int main(int argc, char** argv)
{
	signal(SIGPIPE, SIG_IGN);
	Options options;
	if (!ParseOptions(argc, argv, &options)) {
		fprintf(stderr, "usage: prefserver [--idle-exit seconds] [--ready-fd fd]\n");
		return 2;
	}
	ipc::IpcListener listener;
	status_t status = listener.Listen(Preference::servername);
	if (status == B_ALREADY_RUNNING)
		return 0;  // this user's server runs already
	std::string folder;
	PrefStore store;
	if (status == B_OK)
		status = SettingsFolder(&folder);
	if (status == B_OK)
		status = store.Open(folder + "/" + kDatabaseName);
	if (status == B_ENTRY_NOT_FOUND && !folder.empty()) {
		fprintf(stderr, "prefserver: cannot start: the folder %s cannot be written and holds no settings.\n",
			folder.c_str());
		return 1;
	}
	if (status != B_OK) {
		fprintf(stderr, "prefserver: cannot start (status 0x%x).\n", unsigned(status));
		return 1;
	}

	PrefService service(&store);
	ipc::IpcServer server(&listener, ServerLimits());
	Context context{server, service, store, folder};
	gServer = &server;
	signal(SIGTERM, StopOnSignal);
	signal(SIGINT, StopOnSignal);
	if (options.readyFd >= 0) {
		(void)!write(options.readyFd, "1", 1);
		close(options.readyFd);
	}
	server.Run([&](ipc::ConnectionId id, const ipc::PeerCredentials& peer, ipc::Frame& frame) {
		return Answer(context, id, peer, frame);
	}, bigtime_t(options.idleSeconds) * 1000000);
	gServer = nullptr;
	return 0;
}

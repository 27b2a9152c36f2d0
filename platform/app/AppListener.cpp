#include "app/AppListener.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/RemoteMessaging.h"
#include "ipc/Deadline.h"
#include "ipc/IpcServer.h"
#include "support/AppDefs.h"

namespace {

// A hand-over is a few hundred bytes to a program that is up; if it does not take them within
// this time it is stuck, and the new start gives up rather than hang.
constexpr bigtime_t kHandOverTimeout = 2000000;

// A start that finds the signature taken but cannot hand over (the instance holds the lock
// and has not bound its socket yet, or is ending and has closed it) tries again this often.
constexpr useconds_t kStartRetryPause = 10000;

// Frames waiting for delivery into the looper are given this long for room in its queue.
constexpr bigtime_t kDeliveryTimeout = 5000000;

struct ListenerState {
	std::mutex lock;
	ipc::IpcListener listener;
	std::shared_ptr<ipc::IpcServer> server;
	std::thread thread;
};

ListenerState& State()
{
	static ListenerState* state = new ListenerState;  // lives to the end: threads may ask late
	return *state;
}

// The way back to a sender in another process: its connection on the listener's loop.
class SocketReplyChannel : public BReplyChannel {
public:
	SocketReplyChannel(std::weak_ptr<ipc::IpcServer> server, ipc::ConnectionId id)
		: fServer(std::move(server)), fId(id)
	{
	}

	status_t Reply(const BMessage& reply) override
	{
		std::shared_ptr<ipc::IpcServer> server = fServer.lock();
		if (!server)
			return B_BAD_PORT_ID;
		ssize_t size = reply.FlattenedSize();
		if (size < 0)
			return status_t(size);
		std::vector<char> bytes(static_cast<size_t>(size));
		status_t status = reply.Flatten(bytes.data(), size);
		return status == B_OK ? server->Reply(fId, bytes.data(), bytes.size()) : status;
	}

	void NoReply(status_t reason) override
	{
		BMessage none(B_NO_REPLY);
		Reply(none);  // a sender that has gone needs no answer
	}

	bool IsRemote() const override { return true; }

private:
	std::weak_ptr<ipc::IpcServer> fServer;
	ipc::ConnectionId fId;
};

status_t DeliverFrame(std::weak_ptr<ipc::IpcServer> server, ipc::ConnectionId id, ipc::Frame& frame)
{
	BMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()) != B_OK)
		return B_BAD_DATA;
	BMessenger target = be_app_messenger;
	if (frame.kind == ipc::kFrameMessage) {
		target.SendMessage(&message, static_cast<BHandler*>(nullptr), kDeliveryTimeout);
		return B_OK;
	}
	if (frame.kind != ipc::kFrameRequest)
		return B_BAD_DATA;
	auto channel = std::make_shared<SocketReplyChannel>(std::move(server), id);
	if (target.DeliverWithReplyChannel(&message, channel, kDeliveryTimeout) != B_OK)
		channel->NoReply(B_BAD_PORT_ID);
	return B_OK;
}

std::string Absolute(const std::string& argument, const std::string& directory)
{
	if (argument.empty() || argument[0] == '/' || directory.empty())
		return argument;
	return directory + "/" + argument;
}

// ---- signals ---------------------------------------------------------------------------------

const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> gSignalsSeen{0};
int gSignalPipe[2] = {-1, -1};
std::thread* gSignalThread = nullptr;
std::mutex gSignalLock;

constexpr char kSignalByte = 's';
constexpr char kStopByte = 'x';

void OnQuitSignal(int signal)
{
	if (gSignalsSeen.fetch_add(1) > 0)
		_exit(128 + signal);  // asked twice: the orderly end takes too long for the user
	int saved = errno;
	(void)!write(gSignalPipe[1], &kSignalByte, 1);
	errno = saved;
}

void WatchSignals(int fd)
{
	char byte;
	for (;;) {
		ssize_t n = read(fd, &byte, 1);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0 || byte == kStopByte)
			return;
		BMessenger target = be_app_messenger;
		target.SendMessage(B_QUIT_REQUESTED);
	}
}

}  // namespace

status_t gp_claim_signature(const char* signature)
{
	ListenerState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	if (state.listener.Fd() >= 0)
		return B_OK;
	return state.listener.Listen(signature);
}

status_t gp_start_application_listener(BApplication* app)
{
	if (app == nullptr)
		return B_BAD_VALUE;
	gp_install_remote_messaging();
	ListenerState& state = State();
	std::lock_guard<std::mutex> hold(state.lock);
	if (state.listener.Fd() < 0)
		return B_NO_INIT;
	if (state.server)
		return B_OK;
	state.server = std::make_shared<ipc::IpcServer>(&state.listener);
	std::weak_ptr<ipc::IpcServer> weak = state.server;
	std::shared_ptr<ipc::IpcServer> server = state.server;
	state.thread = std::thread([server, weak] {
		server->Run([weak](ipc::ConnectionId id, const ipc::PeerCredentials&, ipc::Frame& frame) {
			return DeliverFrame(weak, id, frame);
		});
	});
	return B_OK;
}

void gp_stop_application_listener()
{
	ListenerState& state = State();
	std::thread thread;
	{
		std::lock_guard<std::mutex> hold(state.lock);
		if (state.server)
			state.server->Stop();
		thread = std::move(state.thread);
	}
	if (thread.joinable())
		thread.join();
	std::lock_guard<std::mutex> hold(state.lock);
	state.server.reset();  // replies still on their way find the loop gone: B_BAD_PORT_ID
	state.listener.Close();
}

namespace {

// Hands over what is left to hand over: the arguments unless `argvDelivered`, then the refs.
status_t HandOver(const char* signature, const std::vector<std::string>& arguments,
	const std::string& workingDirectory, const BMessage* refs, bool* argvDelivered)
{
	std::shared_ptr<BMessengerRemote> target;
	status_t status;
	target = ipc::ResolveRemoteTarget(signature, &status);
	if (!target)
		return status;
	if (arguments.size() > 1 && !*argvDelivered) {
		BMessage argv(B_ARGV_RECEIVED);
		argv.AddInt32("argc", int32(arguments.size()));
		argv.AddString("argv", arguments[0]);
		for (size_t i = 1; i < arguments.size(); i++)
			argv.AddString("argv", Absolute(arguments[i], workingDirectory));
		argv.AddString("cwd", workingDirectory);
		status = target->SendMessage(&argv, nullptr, kHandOverTimeout);
		if (status != B_OK)
			return status;
		*argvDelivered = true;
	}
	if (refs != nullptr && refs->HasRef("refs")) {
		BMessage message(*refs);
		message.what = B_REFS_RECEIVED;
		status = target->SendMessage(&message, nullptr, kHandOverTimeout);
	} else if (arguments.size() <= 1) {
		// Nothing to hand over: the running instance still learns that it was asked for.
		BMessage relaunch(B_SILENT_RELAUNCH);
		status = target->SendMessage(&relaunch, nullptr, kHandOverTimeout);
	}
	return status;
}

}  // namespace

status_t gp_hand_over_launch(const char* signature, const std::vector<std::string>& arguments,
	const std::string& workingDirectory, const BMessage* refs)
{
	bool argvDelivered = false;
	return HandOver(signature, arguments, workingDirectory, refs, &argvDelivered);
}

status_t gp_claim_or_hand_over(const char* signature, const std::vector<std::string>& arguments,
	const std::string& workingDirectory, const BMessage* refs, bigtime_t timeLimit)
{
	bigtime_t deadline = ipc::DeadlineAfter(timeLimit);
	bool argvDelivered = false;
	for (;;) {
		status_t status = gp_claim_signature(signature);
		if (status == B_OK)
			return B_OK;
		if (status == B_ALREADY_RUNNING) {
			status = HandOver(signature, arguments, workingDirectory, refs, &argvDelivered);
			if (status == B_OK)
				return B_ALREADY_RUNNING;
		}
		if (ipc::PollWaitUntil(deadline) == 0)
			return status;
		usleep(kStartRetryPause);
	}
}

status_t gp_install_quit_signals()
{
	std::lock_guard<std::mutex> hold(gSignalLock);
	if (gSignalThread != nullptr)
		return B_OK;
	if (pipe2(gSignalPipe, O_CLOEXEC) != 0)
		return status_from_errno(errno);
	gSignalsSeen = 0;
	gSignalThread = new std::thread(WatchSignals, gSignalPipe[0]);
	struct sigaction action = {};
	action.sa_handler = OnQuitSignal;
	action.sa_flags = SA_RESTART;
	sigemptyset(&action.sa_mask);
	for (int signal : kQuitSignals)
		sigaction(signal, &action, nullptr);
	return B_OK;
}

void gp_remove_quit_signals()
{
	std::lock_guard<std::mutex> hold(gSignalLock);
	if (gSignalThread == nullptr)
		return;
	for (int signal : kQuitSignals)
		::signal(signal, SIG_DFL);
	(void)!write(gSignalPipe[1], &kStopByte, 1);
	gSignalThread->join();
	delete gSignalThread;
	gSignalThread = nullptr;
	close(gSignalPipe[0]);
	close(gSignalPipe[1]);
	gSignalPipe[0] = gSignalPipe[1] = -1;
}

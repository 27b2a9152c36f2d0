#include "sandbox/DecoderPool.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "graphics/Bitmap.h"
#include "graphics/SharedBitmap.h"
#include "sandbox/Lockdown.h"

extern char** environ;

namespace {

int64 now_ms()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return int64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

DecoderPool::DecoderPool(Options options)
	:
	fOptions(std::move(options))
{
	fOptions.helpers = std::clamp(fOptions.helpers, int32(1), kMostHelpers);
	if (fOptions.timeLimitMs <= 0)
		fOptions.timeLimitMs = kPictureTimeLimitMs;
}

DecoderPool::~DecoderPool()
{
	std::unique_lock<std::mutex> hold(fLock);
	fClosing = true;
	fChanged.notify_all();
	fChanged.wait(hold, [this] { return !fStarting; });
	// Busy helpers belong to callers still inside Decode; a pool is destroyed only after them.
	for (Helper& helper : fIdle) {
		kill(helper.pid, SIGKILL);
		waitpid(helper.pid, nullptr, 0);
		close(helper.socket);
	}
	fIdle.clear();
}

void DecoderPool::Start()
{
	std::lock_guard<std::mutex> hold(fLock);
	if (fStarted > 0 || fStarting || fLive > 0)
		return;
	// Counted as live at once, so that a Decode in the meantime waits for these instead of
	// starting more.
	int32 count = fOptions.helpers;
	fLive = count;
	fStarting = true;
	// Detached: a pool that lives as long as the program never joins it; the destructor waits
	// for fStarting instead.
	std::thread([this, count] {
		for (int32 i = 0; i < count; i++) {
			Helper helper;
			bool started = Spawn(&helper);
			std::unique_lock<std::mutex> hold(fLock);
			if (started)
				fIdle.push_back(helper);
			else
				fLive--;
			fChanged.notify_all();
			// The first picture goes to the first helper. On few cores the others wait until it
			// has given a picture back, or a caller waits for a helper, so that their starts do
			// not take those cores from the first start and the first decode.
			if (i == 0 && started && count > 1 && fOptions.oneByOne) {
				fChanged.wait(hold, [this] { return fGivenBack > 0 || fWaiting > 0 || fClosing; });
				if (fClosing) {
					fLive -= count - 1;
					break;
				}
			}
		}
		std::lock_guard<std::mutex> hold(fLock);
		fStarting = false;
		fChanged.notify_all();
	}).detach();
}

bool DecoderPool::Spawn(Helper* helper)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
		fUnusable = true;
		return false;
	}
	int theirs = pair[1];
	// Handed over as descriptor 3; a descriptor that is 3 already is moved first, since
	// duplicating a descriptor onto itself would leave it closed at exec.
	if (theirs == decode_protocol::kHelperSocket) {
		theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
		close(pair[1]);
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, theirs, decode_protocol::kHelperSocket);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none, defaults;
	sigemptyset(&none);
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	sigaddset(&defaults, SIGCHLD);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
	std::vector<char*> argv = {const_cast<char*>(fOptions.program.c_str())};
	for (const std::string& argument : fOptions.arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	pid_t pid = -1;
	int error = theirs >= 0
		? posix_spawn(&pid, fOptions.program.c_str(), &actions, &attributes, argv.data(), environ)
		: EBADF;
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (theirs >= 0)
		close(theirs);
	if (error != 0) {
		close(pair[0]);
		fUnusable = true;
		return false;
	}
	helper->pid = pid;
	helper->socket = pair[0];
	helper->greeted = false;
	fStarted++;
	return true;
}

void DecoderPool::End(Helper* helper)
{
	kill(helper->pid, SIGKILL);
	// Its own child only, by its id: no other child of the program is reaped here.
	while (waitpid(helper->pid, nullptr, 0) < 0 && errno == EINTR) {
	}
	close(helper->socket);
	helper->pid = -1;
	helper->socket = -1;
	fEnded++;
}

bool DecoderPool::TakeHelper(Helper* helper)
{
	std::unique_lock<std::mutex> hold(fLock);
	for (;;) {
		if (fUnusable)
			return false;
		if (!fIdle.empty()) {
			*helper = fIdle.back();
			fIdle.pop_back();
			return true;
		}
		if (fLive < fOptions.helpers) {
			fLive++;
			hold.unlock();
			if (Spawn(helper))
				return true;
			hold.lock();
			fLive--;
			fChanged.notify_all();
			return false;
		}
		fWaiting++;
		fChanged.notify_all();
		fChanged.wait(hold);
		fWaiting--;
	}
}

void DecoderPool::GiveBack(const Helper& helper)
{
	std::lock_guard<std::mutex> hold(fLock);
	fIdle.push_back(helper);
	fGivenBack++;
	// All: the starting thread may wait on the same condition as the callers.
	fChanged.notify_all();
}

void DecoderPool::Replace()
{
	// The replacement starts at once, so that it has loaded its decoders by the next picture.
	Helper helper;
	bool started = Spawn(&helper);
	std::lock_guard<std::mutex> hold(fLock);
	if (started)
		fIdle.push_back(helper);
	else
		fLive--;
	fChanged.notify_all();
}

status_t DecoderPool::AwaitReadable(int socket, int64 deadline)
{
	for (;;) {
		int64 left = deadline - now_ms();
		if (left <= 0)
			return B_TIMED_OUT;
		pollfd p{socket, POLLIN, 0};
		int n = poll(&p, 1, int(std::min<int64>(left, 1 << 30)));
		if (n > 0)
			return B_OK;
		if (n < 0 && errno != EINTR)
			return B_ERROR;
	}
}

BBitmap* DecoderPool::Ask(Helper* helper, int file, const Asked& asked, DecodeStatus* status)
{
	*status = DecodeStatus::kHelperFailed;
	int64 deadline = now_ms() + fOptions.timeLimitMs;
	if (!helper->greeted) {
		HelperHello hello;
		if (AwaitReadable(helper->socket, deadline) != B_OK
			|| decode_protocol::ReceiveHello(helper->socket, &hello) != B_OK) {
			if (++fFailedStarts >= kMostFailedStarts)
				fUnusable = true;
			return nullptr;
		}
		fFailedStarts = 0;
		if ((hello.locked & lockdown::kRequired) != lockdown::kRequired) {
			// It would decode unconfined; none of its kind will do better on this system.
			fUnusable = true;
			return nullptr;
		}
		helper->greeted = true;
		// The start is not the picture's to pay for.
		deadline = now_ms() + fOptions.timeLimitMs;
	}
	DecodeRequest request;
	request.serial = ++helper->serial;
	request.flags = asked.flags;
	request.pixelLimit = asked.pixelLimit;
	if (decode_protocol::SendRequest(helper->socket, request, file) != B_OK)
		return nullptr;
	if (AwaitReadable(helper->socket, deadline) != B_OK)
		return nullptr;
	DecodeReply reply;
	int memfd = -1;
	if (decode_protocol::ReceiveReply(helper->socket, &reply, &memfd) != B_OK)
		return nullptr;
	if (!decode_protocol::ReplyIsSound(reply, request.serial, memfd >= 0)) {
		if (memfd >= 0)
			close(memfd);
		return nullptr;
	}
	if (DecodeStatus(reply.status) != DecodeStatus::kDecoded) {
		*status = DecodeStatus(reply.status);
		return nullptr;
	}
	BBitmap* bitmap = nullptr;
	status_t mapped = shared_bitmap::Map(memfd, reply.width, reply.height, color_space(reply.space), &bitmap);
	close(memfd);
	if (mapped != B_OK) {
		delete bitmap;
		// Memory short here is the viewer's trouble, not a fault of the helper's.
		if (mapped == B_NO_MEMORY)
			*status = DecodeStatus::kCannotRead;
		return nullptr;
	}
	*status = DecodeStatus::kDecoded;
	return bitmap;
}

BBitmap* DecoderPool::Decode(int file, DecodeStatus* status, const Asked& asked)
{
	*status = DecodeStatus::kHelperFailed;
	Helper helper;
	if (!TakeHelper(&helper))
		return nullptr;
	BBitmap* bitmap = Ask(&helper, file, asked, status);
	if (*status == DecodeStatus::kHelperFailed) {
		End(&helper);
		if (!fUnusable)
			Replace();
		else {
			std::lock_guard<std::mutex> hold(fLock);
			fLive--;
			fChanged.notify_all();
		}
		return nullptr;
	}
	GiveBack(helper);
	return bitmap;
}

/*
 * Runs the listener, the server loop and the client connection against each other over real Unix
 * sockets. Most tests stay in one process: the loop, where one is used, runs in a second thread
 * that hands frames to a lambda, while the test's own thread connects, sends and waits for the
 * reply. That second thread must be joined before the listener and server it refers to go out of
 * scope, which takes either Stop or an idle time that runs out. The last test forks instead, since
 * it needs a peer with another uid.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ipc/Deadline.h"
#include "ipc/IpcServer.h"
#include "ipc/SocketPath.h"
#include "testing/TempFolder.h"

using namespace ipc;

namespace {

constexpr bigtime_t kSecond = 1000000;

std::string Text(const Frame& frame)
{
	return std::string(frame.payload.begin(), frame.payload.end());
}

class ConnectionTest : public ::testing::Test {
protected:
	gptest::TempFolder fRuntime;
	// Declared after fRuntime because members are built in order: the folder must exist when its
	// path is put in the variable. Destruction runs the other way, so the old value is back before
	// the folder goes.
	gptest::ScopedEnv fEnv{"XDG_RUNTIME_DIR", fRuntime.Path().c_str()};
};

}  // namespace

TEST_F(ConnectionTest, RequestAndReplyThroughTheServerLoop)
{
	IpcListener listener;
	ASSERT_EQ(listener.Listen("application/x-echo"), B_OK);
	IpcServer server(&listener);
	std::thread loop([&] {
		server.Run([&](ConnectionId id, const PeerCredentials& peer, Frame& frame) {
			EXPECT_EQ(peer.uid, geteuid());
			EXPECT_EQ(peer.pid, getpid());
			std::string answer = "re:" + Text(frame);
			// The client sends a message first and a request second, and only the request is
			// answered. A reply to the message would arrive first, as "re:ignored", and fail the
			// comparison with "re:one".
			if (frame.kind == kFrameRequest)
				server.Reply(id, answer.data(), answer.size());
			return B_OK;
		});
	});

	std::string path;
	ASSERT_EQ(SocketPathFor("application/x-echo", &path), B_OK);
	for (const char* text : {"one", "two"}) {
		IpcConnection client;
		ASSERT_EQ(client.Connect(path, kSecond), B_OK);
		ASSERT_EQ(client.SendFrame(kFrameMessage, "ignored", 7, kSecond), B_OK);
		ASSERT_EQ(client.SendFrame(kFrameRequest, text, strlen(text), kSecond), B_OK);
		Frame reply;
		ASSERT_EQ(client.ReceiveFrame(&reply, B_INFINITE_TIMEOUT), B_OK);
		EXPECT_EQ(reply.kind, uint32(kFrameReply));
		EXPECT_EQ(Text(reply), std::string("re:") + text);
	}
	// Stop has to come before the join, which would otherwise wait on a loop that nobody has told
	// to end.
	server.Stop();
	loop.join();
}

TEST_F(ConnectionTest, OneInstancePerSignatureAndStaleSocketsReplaced)
{
	IpcListener first;
	ASSERT_EQ(first.Listen("application/x-single"), B_OK);
	IpcListener second;
	EXPECT_EQ(second.Listen("application/x-single"), B_ALREADY_RUNNING);
	std::string path = first.Path();
	first.Close();

	// A socket file left behind by a process that died does not keep the next one out.
	int stale = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, path.c_str());
	// bind fails on a path that exists, so this also shows that Close removed the first listener's
	// socket file.
	ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	// Closing a bound Unix socket leaves its file in place; this is the leftover the third
	// listener meets.
	close(stale);
	IpcListener third;
	EXPECT_EQ(third.Listen("application/x-single"), B_OK);

	IpcConnection nobody;
	std::string other;
	ASSERT_EQ(SocketPathFor("application/x-nobody-listens", &other), B_OK);
	EXPECT_EQ(nobody.Connect(other, kSecond), B_BAD_PORT_ID);
}

// A peer that closes or dies ends even an unlimited wait at once, and writing to it afterwards
// returns an error instead of killing this process with SIGPIPE.
TEST_F(ConnectionTest, PeerGoneEndsTheExchangeAtOnce)
{
	IpcListener listener;
	ASSERT_EQ(listener.Listen("application/x-closer"), B_OK);
	IpcConnection client;
	// A Unix stream connect completes once it is queued at the listening socket, so one thread can
	// connect first and accept afterwards.
	ASSERT_EQ(client.Connect(listener.Path(), kSecond), B_OK);
	IpcConnection accepted;
	ASSERT_EQ(listener.Accept(&accepted), B_OK);
	ASSERT_EQ(client.SendFrame(kFrameRequest, "x", 1, kSecond), B_OK);

	std::thread closer([&] {
		Frame request;
		EXPECT_EQ(accepted.ReceiveFrame(&request, kSecond), B_OK);
		accepted.Close();
	});
	Frame reply;
	bigtime_t start = MonotonicNow();
	EXPECT_EQ(client.ReceiveFrame(&reply, B_INFINITE_TIMEOUT), B_BUSTED_PIPE);
	closer.join();
	EXPECT_LT(MonotonicNow() - start, 2 * kSecond);

	std::vector<uint8> big(1 << 20, 1);
	status_t status = B_OK;
	// Stops at the first failed send and keeps its status, so a frame that still went through
	// would not by itself fail the test.
	for (int i = 0; i < 4 && status == B_OK; i++)
		status = client.SendFrame(kFrameMessage, big.data(), big.size(), kSecond);
	EXPECT_EQ(status, B_BUSTED_PIPE);
}

TEST_F(ConnectionTest, ReplyTimeOutWhenThePeerIsSilent)
{
	IpcListener listener;
	ASSERT_EQ(listener.Listen("application/x-silent"), B_OK);
	IpcConnection client;
	ASSERT_EQ(client.Connect(listener.Path(), kSecond), B_OK);
	ASSERT_EQ(client.SendFrame(kFrameRequest, "x", 1, kSecond), B_OK);
	Frame reply;
	// Nobody accepts this connection, yet connect and send succeed because the kernel queues both.
	// The 50000 µs then run out with the connection still open, hence a timeout and not
	// B_BUSTED_PIPE.
	EXPECT_EQ(client.ReceiveFrame(&reply, 50000), B_TIMED_OUT);
}

// Garbage on one connection closes that connection; the others go on being served.
TEST_F(ConnectionTest, MalformedFrameClosesOnlyItsConnection)
{
	IpcListener listener;
	ASSERT_EQ(listener.Listen("application/x-robust"), B_OK);
	IpcServer server(&listener);
	std::thread loop([&] {
		server.Run([&](ConnectionId id, const PeerCredentials&, Frame& frame) {
			return server.Reply(id, "ok", 2);
		});
	});

	IpcConnection good;
	ASSERT_EQ(good.Connect(listener.Path(), kSecond), B_OK);
	IpcConnection bad;
	ASSERT_EQ(bad.Connect(listener.Path(), kSecond), B_OK);
	uint8 header[kFrameHeaderSize];
	// The header alone is the garbage: it announces one byte more than the cap, and no payload
	// follows. The server has to judge it without waiting for the rest.
	EncodeFrameHeader(kFrameRequest, kMaxFramePayload + 1, header);
	ASSERT_EQ(send(bad.Fd(), header, sizeof(header), MSG_NOSIGNAL), ssize_t(sizeof(header)));
	Frame frame;
	EXPECT_EQ(bad.ReceiveFrame(&frame, 5 * kSecond), B_BUSTED_PIPE);

	ASSERT_EQ(good.SendFrame(kFrameRequest, "hi", 2, kSecond), B_OK);
	ASSERT_EQ(good.ReceiveFrame(&frame, 5 * kSecond), B_OK);
	EXPECT_EQ(Text(frame), "ok");
	server.Stop();
	loop.join();
}

TEST_F(ConnectionTest, IdleServerEndsOnlyWithoutConnections)
{
	IpcListener listener;
	ASSERT_EQ(listener.Listen("application/x-idle"), B_OK);
	IpcServer server(&listener);
	EXPECT_EQ(server.Run([](ConnectionId, const PeerCredentials&, Frame&) { return B_OK; }, 20000),
		B_TIMED_OUT);

	// With a connection open the idle time never runs out; the request is still answered.
	IpcConnection client;
	// Connected before the loop starts, so the connection is already pending when Run begins to
	// count its 20 ms.
	ASSERT_EQ(client.Connect(listener.Path(), kSecond), B_OK);
	std::thread loop([&] {
		auto late = [&](ConnectionId id, const PeerCredentials&, Frame&) { return server.Reply(id, "late", 4); };
		EXPECT_EQ(server.Run(late, 20000), B_TIMED_OUT);
	});
	Frame frame;
	// 100 ms is five times the idle limit. A timeout here, not B_BUSTED_PIPE, means the server has
	// kept the silent connection.
	EXPECT_EQ(client.ReceiveFrame(&frame, 100000), B_TIMED_OUT);
	ASSERT_EQ(client.SendFrame(kFrameRequest, "?", 1, kSecond), B_OK);
	ASSERT_EQ(client.ReceiveFrame(&frame, 5 * kSecond), B_OK);
	EXPECT_EQ(Text(frame), "late");
	// This test never calls Stop: closing the only connection lets the idle time run out, and
	// Run's return lets the join finish.
	client.Close();
	loop.join();
}

// Run as root the test can be another user: a process of uid 65534 is refused by the listener,
// and a listener of uid 65534 is refused by a client.
TEST(ConnectionPeerCheck, OtherUsersAreRefusedBothWays)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "skipped: needs root to act as another user";
	gptest::TempFolder shared;
	// Connecting to a Unix socket needs search permission on its folder and write permission on
	// its file. Both are opened to everybody, so that the refusal comes from the uid check and not
	// from file modes.
	chmod(shared.Path().c_str(), 0777);
	std::string path = shared / "open.sock";

	IpcListener listener;
	ASSERT_EQ(listener.ListenAt(path), B_OK);
	chmod(path.c_str(), 0777);
	pid_t child = fork();
	if (child == 0) {
		if (setuid(65534) != 0)
			_exit(2);
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strcpy(address.sun_path, path.c_str());
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
			_exit(3);
		char byte;
		_exit(read(fd, &byte, 1) == 0 ? 0 : 4);  // closed by the listener: end of stream
	}
	// Waits at most 5 s for the child's connection, so Accept is reached only when one is pending.
	pollfd waiting = {listener.Fd(), POLLIN, 0};
	ASSERT_EQ(poll(&waiting, 1, 5000), 1);
	IpcConnection refused;
	EXPECT_EQ(listener.Accept(&refused), B_NOT_ALLOWED);
	int code = -1;
	waitpid(child, &code, 0);
	// The child exits with 2, 3 or 4 depending on the step that failed. What is printed is the raw
	// wait status, so on Linux exit code 3 shows as 768.
	EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << code;
	listener.Close();

	std::string theirPath = shared / "theirs.sock";
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	child = fork();
	if (child == 0) {
		close(ready[0]);
		if (setuid(65534) != 0)
			_exit(2);
		IpcListener theirs;
		if (theirs.ListenAt(theirPath) != B_OK)
			_exit(3);
		(void)!write(ready[1], "r", 1);
		pause();  // listens until the parent has tried and kills it
		_exit(0);
	}
	// With the parent's write end closed, a child that exits early makes the read below return 0
	// instead of blocking for ever.
	close(ready[1]);
	char byte;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	IpcConnection client;
	EXPECT_EQ(client.Connect(theirPath, kSecond), B_NOT_ALLOWED);
	kill(child, SIGKILL);
	waitpid(child, &code, 0);
	close(ready[0]);
}

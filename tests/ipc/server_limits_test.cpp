// Peers that misbehave towards the server loop: one that never reads its replies, one that
// stops halfway through a frame, floods of connections and of pending bytes. None may hold up
// another peer or make the server's memory grow past its limits.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "ipc/Deadline.h"
#include "ipc/IpcServer.h"
#include "testing/TempFolder.h"

using namespace ipc;

namespace {

constexpr bigtime_t kSecond = 1000000;

// A server in a thread of its own that answers every request with `replySize` bytes.
class EchoServer {
public:
	EchoServer(const ServerLimits& limits, size_t replySize)
		: fServer(&fListener, limits), fReply(replySize, 'r')
	{
		EXPECT_EQ(fListener.ListenAt(fDir / "echo.sock"), B_OK);
		fThread = std::thread([this] {
			fServer.Run([this](ConnectionId id, const PeerCredentials&, Frame& frame) {
				if (frame.kind == kFrameRequest)
					fServer.Reply(id, fReply.data(), fReply.size());
				return B_OK;
			});
		});
	}
	~EchoServer()
	{
		fServer.Stop();
		fThread.join();
	}

	status_t Connect(IpcConnection* connection) { return connection->Connect(fListener.Path(), kSecond); }
	size_t Connections() const { return fServer.ConnectionCount(); }

	// Waits (at most 5 s) until the server holds `count` connections.
	bool WaitForConnections(size_t count)
	{
		bigtime_t deadline = DeadlineAfter(5 * kSecond);
		while (Connections() != count && PollWaitUntil(deadline) > 0)
			usleep(1000);
		return Connections() == count;
	}

	// A request whose reply comes back within a second.
	status_t RoundTrip()
	{
		IpcConnection client;
		status_t status = Connect(&client);
		if (status == B_OK)
			status = client.SendFrame(kFrameRequest, "?", 1, kSecond);
		Frame frame;
		if (status == B_OK)
			status = client.ReceiveFrame(&frame, kSecond);
		return status;
	}

private:
	gptest::TempFolder fDir;
	IpcListener fListener;
	IpcServer fServer;
	std::string fReply;
	std::thread fThread;
};

ServerLimits ShortStall()
{
	ServerLimits limits;
	limits.stallTimeout = 300000;
	return limits;
}

// Writes raw bytes, waiting for room: what a peer that cuts a frame short sends.
void SendRaw(int fd, const void* data, size_t size)
{
	const char* bytes = static_cast<const char*>(data);
	bigtime_t deadline = DeadlineAfter(5 * kSecond);
	while (size > 0 && PollWaitUntil(deadline) > 0) {
		ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n > 0) {
			bytes += n;
			size -= size_t(n);
		} else if (n < 0 && errno == EAGAIN) {
			pollfd p = {fd, POLLOUT, 0};
			poll(&p, 1, 100);
		} else {
			return;
		}
	}
}

// Sends up to `count` requests without reading a reply, while the socket takes them.
void SendWithoutReading(IpcConnection& connection, int count)
{
	for (int i = 0; i < count; i++) {
		if (connection.SendFrame(kFrameRequest, "?", 1, 0) != B_OK)
			break;
	}
}

}  // namespace

// A peer that never reads its replies is never waited for: others are answered at once, and
// it is dropped once its replies have stood untaken for the stall time, or at once when they
// pile up past the limit.
TEST(ServerLimits, PeerThatNeverReadsDelaysNobodyAndIsDropped)
{
	for (int requests : {2, 10000}) {
		EchoServer server(ShortStall(), 256 * 1024);
		IpcConnection silent;
		ASSERT_EQ(server.Connect(&silent), B_OK);
		SendWithoutReading(silent, requests);
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(server.RoundTrip(), B_OK) << requests << " " << i;
		EXPECT_TRUE(server.WaitForConnections(0)) << requests;
	}
}

// A peer that stops halfway through a frame is dropped after the stall time; its bytes are
// freed with it.
TEST(ServerLimits, HalfSentFrameIsDropped)
{
	EchoServer server(ShortStall(), 8);
	IpcConnection slow;
	ASSERT_EQ(server.Connect(&slow), B_OK);
	uint8 header[kFrameHeaderSize];
	EncodeFrameHeader(kFrameRequest, 1000, header);
	SendRaw(slow.Fd(), header, sizeof(header));
	SendRaw(slow.Fd(), "abc", 3);
	EXPECT_EQ(server.RoundTrip(), B_OK);
	Frame frame;
	EXPECT_EQ(slow.ReceiveFrame(&frame, 5 * kSecond), B_BUSTED_PIPE);
}

// At the cap a new connection takes the place of the oldest idle one; when every connection is
// busy (here: each in the middle of a frame) it is closed at once.
TEST(ServerLimits, ConnectionsBeyondTheCapTakeAnIdlePlaceOrAreClosed)
{
	ServerLimits limits;
	limits.maxConnections = 4;
	EchoServer server(limits, 8);
	std::vector<IpcConnection> held(4);
	for (IpcConnection& connection : held)
		ASSERT_EQ(server.Connect(&connection), B_OK);
	ASSERT_TRUE(server.WaitForConnections(4));
	EXPECT_EQ(server.RoundTrip(), B_OK);  // in the place of the oldest
	Frame frame;
	EXPECT_EQ(held[0].ReceiveFrame(&frame, 5 * kSecond), B_BUSTED_PIPE);
	EXPECT_LE(server.Connections(), 4u);

	std::vector<IpcConnection> busy(4);
	uint8 header[kFrameHeaderSize];
	EncodeFrameHeader(kFrameRequest, 100, header);
	for (IpcConnection& connection : busy) {
		ASSERT_EQ(server.Connect(&connection), B_OK);
		SendRaw(connection.Fd(), header, sizeof(header));
	}
	// The busy ones have pushed the idle ones out; wait until the server holds only them.
	bigtime_t deadline = DeadlineAfter(5 * kSecond);
	int gone = 0;
	for (size_t i = 1; i < held.size() && PollWaitUntil(deadline) > 0; i++)
		gone += held[i].ReceiveFrame(&frame, 5 * kSecond) == B_BUSTED_PIPE;
	EXPECT_EQ(gone, 3);
	usleep(50000);  // the busy ones' headers have been read
	IpcConnection extra;
	ASSERT_EQ(server.Connect(&extra), B_OK);  // the kernel takes it; the server closes it
	EXPECT_EQ(extra.ReceiveFrame(&frame, 5 * kSecond), B_BUSTED_PIPE);
	EXPECT_EQ(server.Connections(), 4u);
}

// A header promises a frame; the memory it costs grows with what is sent, and the peers
// that send the most are closed once all of them together hold more than the limit.
TEST(ServerLimits, PendingBytesAreCappedPerFrameAndInAll)
{
	ServerLimits limits;
	limits.maxFramePayload = 1 << 20;
	limits.maxHeldInput = 3 << 20;
	EchoServer server(limits, 8);

	IpcConnection tooLong;
	ASSERT_EQ(server.Connect(&tooLong), B_OK);
	std::string big((1 << 20) + 1, 'x');
	tooLong.SendFrame(kFrameRequest, big.data(), big.size(), kSecond);
	Frame frame;
	EXPECT_EQ(tooLong.ReceiveFrame(&frame, 5 * kSecond), B_BUSTED_PIPE);

	// Six peers each leave 900 KiB of a 1 MiB frame: at most three may be held at once.
	std::vector<IpcConnection> partial(6);
	std::string part(900 * 1024, 'p');
	for (IpcConnection& connection : partial) {
		ASSERT_EQ(server.Connect(&connection), B_OK);
		uint8 header[kFrameHeaderSize];
		EncodeFrameHeader(kFrameRequest, 1 << 20, header);
		ASSERT_EQ(connection.SendFrame(kFrameMessage, "", 0, kSecond), B_OK);
		SendRaw(connection.Fd(), header, sizeof(header));
		SendRaw(connection.Fd(), part.data(), part.size());
	}
	int dropped = 0;
	for (IpcConnection& connection : partial) {
		if (connection.ReceiveFrame(&frame, kSecond / 2) == B_BUSTED_PIPE)
			dropped++;
	}
	EXPECT_GE(dropped, 3);
	EXPECT_LE(server.Connections(), 3u);
	EXPECT_EQ(server.RoundTrip(), B_OK);
}

TEST(ServerLimits, FrameReaderHoldsWhatArrivedNotWhatWasPromised)
{
	FrameReader reader;
	uint8 header[kFrameHeaderSize];
	EncodeFrameHeader(kFrameRequest, kMaxFramePayload, header);
	ASSERT_EQ(reader.Feed(header, sizeof(header)), B_OK);
	EXPECT_LT(reader.HeldBytes(), size_t(1) << 20);
	FrameReader small(100);
	EncodeFrameHeader(kFrameRequest, 101, header);
	EXPECT_EQ(small.Feed(header, sizeof(header)), B_MESSAGE_TOO_LARGE);
}

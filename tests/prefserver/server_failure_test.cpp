// Servers that misbehave: one that never answers, one that hangs up.
#include <thread>

#include "ipc/Deadline.h"
#include "ipc/IpcServer.h"
#include "PrefsFixture.h"

namespace {

class MisbehavingServer : public PrefsFixture {};

}  // namespace

// A server that takes the request and never answers: Load gives up after its 3 s with the
// time-out, keeps the defaults and does not turn to the files.
TEST_F(MisbehavingServer, SilentServerTimesOutAndDefaultsStay)
{
	ASSERT_EQ(Store(kPrefSave, 1), B_OK);  // no server yet: a permanent file
	ipc::IpcListener silent;
	ASSERT_EQ(silent.Listen(Preference::servername), B_OK);

	bigtime_t start = ipc::MonotonicNow();
	status_t status = B_OK;
	Preference pref(nullptr);
	pref.AddInt32("value", 0);
	status = pref.Load();
	bigtime_t took = ipc::MonotonicNow() - start;
	EXPECT_EQ(status, B_TIMED_OUT);
	EXPECT_GE(took, 2900000);
	EXPECT_LT(took, 6000000);
	int32 value = -1;
	EXPECT_EQ(pref.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 0);
	EXPECT_FALSE(pref.HasString(kPrefUserField));
}

// A server that hangs up on a save or a use ends the wait for its reply at once, and the
// settings go to the files as when no server answers.
TEST_F(MisbehavingServer, HangUpLeavesTheSettingsInTheFiles)
{
	ipc::IpcListener listener;
	ASSERT_EQ(listener.Listen(Preference::servername), B_OK);
	ipc::IpcServer server(&listener);
	std::thread loop([&] {
		server.Run([](ipc::ConnectionId, const ipc::PeerCredentials&, ipc::Frame& frame) {
			return frame.kind == ipc::kFrameRequest ? B_BAD_DATA : B_OK;  // drops the connection
		});
	});
	bigtime_t start = ipc::MonotonicNow();
	status_t use = Store(kPrefUse, 2);
	status_t save = Store(kPrefSave, 3);
	bigtime_t took = ipc::MonotonicNow() - start;
	server.Stop();
	loop.join();
	EXPECT_EQ(use, B_OK);
	EXPECT_EQ(save, B_OK);
	EXPECT_LT(took, 2000000);  // no time limit ran out: the hang-up ended each wait
	BMessage saved;
	int32 value = 0;
	ASSERT_TRUE(ReadMessage(PermanentFile(), &saved));
	EXPECT_EQ(saved.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 3);
	EXPECT_FALSE(Exists(TemporaryFile()));  // the save took the place of the use
}

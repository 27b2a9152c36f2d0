// Loopers: order, posting forms, the lock, dead loopers and handlers, quitting, settling.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "app/Settle.h"
#include "support/AppDefs.h"

namespace {

// Long enough for any honest wait in a test on a loaded machine; only a fault reaches it.
constexpr bigtime_t kSettleTimeout = 10 * 1000 * 1000;

struct Received {
	std::string handler;
	uint32 what;
	int32 value;
};

class Log {
public:
	void Add(const char* handler, const BMessage* message)
	{
		int32 value = -1;
		message->FindInt32("value", &value);
		std::lock_guard<std::mutex> guard(fMutex);
		fItems.push_back({handler, message->what, value});
	}
	std::vector<Received> Items()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fItems;
	}

private:
	std::mutex fMutex;
	std::vector<Received> fItems;
};

class LoggingHandler : public BHandler {
public:
	LoggingHandler(const char* name, Log* log) : BHandler(name), fLog(log) {}
	void MessageReceived(BMessage* message) override
	{
		fLog->Add(Name(), message);
		lockedWhileHandling = Looper() != nullptr && Looper()->IsLocked();
	}
	Log* fLog;
	std::atomic<bool> lockedWhileHandling{false};
};

class LoggingLooper : public BLooper {
public:
	LoggingLooper(Log* log, std::promise<void>* gone = nullptr, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
		: BLooper("logging looper", capacity), fLog(log), fGone(gone) {}
	~LoggingLooper() override
	{
		if (fGone != nullptr)
			fGone->set_value();
	}
	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case FourCC("quit"):
				Quit();
				break;
			case FourCC("gate"):
				fGate.wait();
				break;
			case FourCC("self"): {
				BMessage reply;
				selfStatus = BMessenger(this).SendMessage(FourCC("ping"), &reply);
				break;
			}
			case FourCC("kept"):
				kept = DetachCurrentMessage();
				break;
			case FourCC("echo"): {
				BMessage reply(FourCC("back"));
				reply.AddInt32("value", 42);
				message->SendReply(&reply);
				break;
			}
			case FourCC("ignr"):
				break;
			case FourCC("none"):
				BLooper::MessageReceived(message);
				break;
			default:
				fLog->Add("looper", message);
				break;
		}
	}
	Log* fLog;
	std::promise<void>* fGone;
	std::shared_future<void> fGate;
	std::atomic<status_t> selfStatus{B_OK};
	BMessage* kept = nullptr;
};

}  // namespace

TEST(Looper, HandlesPostsInOrderAndByTheirForm)
{
	Log log;
	std::promise<void> gone;
	auto* looper = new LoggingLooper(&log, &gone);
	LoggingHandler handler("handler", &log);
	looper->AddHandler(&handler);
	looper->Run();

	BMessage withField(FourCC("fld "));
	withField.AddInt32("value", 1);
	ASSERT_EQ(looper->PostMessage(FourCC("code")), B_OK);
	ASSERT_EQ(looper->PostMessage(&withField), B_OK);
	withField.ReplaceInt32("value", 2);  // a copy was posted: the change does not travel
	ASSERT_EQ(looper->PostMessage(&withField, &handler), B_OK);
	ASSERT_EQ(looper->PostMessage(FourCC("pref"), nullptr), B_OK);  // no preferred handler: the looper
	ASSERT_TRUE(settle_loopers(kSettleTimeout));  // the preferred handler is looked up when handled
	looper->Lock();
	looper->SetPreferredHandler(&handler);
	looper->Unlock();
	ASSERT_EQ(looper->PostMessage(FourCC("pref"), nullptr), B_OK);
	for (int32 i = 0; i < 100; i++) {
		BMessage numbered(FourCC("num "));
		numbered.AddInt32("value", i);
		ASSERT_EQ(looper->PostMessage(&numbered), B_OK);
	}
	ASSERT_TRUE(settle_loopers(kSettleTimeout));

	std::vector<Received> items = log.Items();
	ASSERT_EQ(items.size(), 105u);
	EXPECT_EQ(items[0].what, FourCC("code"));
	EXPECT_EQ(items[0].handler, "looper");
	EXPECT_EQ(items[1].value, 1);
	EXPECT_EQ(items[1].handler, "looper");
	EXPECT_EQ(items[2].handler, "handler");
	EXPECT_EQ(items[2].value, 2);
	EXPECT_EQ(items[3].handler, "looper");
	EXPECT_EQ(items[4].handler, "handler");
	for (int32 i = 0; i < 100; i++)
		ASSERT_EQ(items[size_t(5 + i)].value, i);
	EXPECT_TRUE(handler.lockedWhileHandling);

	LoggingHandler stranger("stranger", &log);
	EXPECT_EQ(looper->PostMessage(FourCC("code"), &stranger), B_MISMATCHED_VALUES);
	EXPECT_EQ(looper->PostMessage(static_cast<BMessage*>(nullptr)), B_BAD_VALUE);

	looper->Lock();
	looper->RemoveHandler(&handler);
	looper->Quit();
	gone.get_future().wait();
}

TEST(Looper, LockNestsForItsHolderAndExcludesOthers)
{
	Log log;
	auto* looper = new LoggingLooper(&log);
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), find_thread(NULL));

	auto otherTry = [looper] { return std::async(std::launch::async, [looper] {
		return looper->LockWithTimeout(1000) == B_OK && (looper->Unlock(), true); }); };
	EXPECT_FALSE(otherTry().get());
	looper->Unlock();
	EXPECT_FALSE(otherTry().get());  // still held once
	looper->Unlock();
	EXPECT_EQ(looper->LockingThread(), -1);
	EXPECT_TRUE(otherTry().get());

	// A message is not handled while someone else holds the lock.
	looper->Lock();
	looper->PostMessage(FourCC("late"));
	EXPECT_FALSE(settle_loopers(20 * 1000));
	EXPECT_TRUE(log.Items().empty());
	looper->Unlock();
	ASSERT_TRUE(settle_loopers(kSettleTimeout));
	EXPECT_EQ(log.Items().size(), 1u);

	looper->Lock();
	looper->Quit();
}

// Deliberately calls Lock through a pointer to a deleted looper: it must fail without reading
// the freed object, so the call's own type check is left out here.
__attribute__((no_sanitize("vptr"))) static bool LockThroughStalePointer(BLooper* looper)
{
	return looper->Lock();
}

TEST(Looper, LockingADeletedLooperFails)
{
	Log log;
	std::promise<void> gone;
	auto* looper = new LoggingLooper(&log, &gone);
	looper_id id = looper->ID();
	looper->Run();
	EXPECT_TRUE(BLooper::IsLive(looper));
	ASSERT_EQ(looper->PostMessage(FourCC("quit")), B_OK);
	gone.get_future().wait();  // our destructor has run; the kit's part ends with the registry entry
	ASSERT_TRUE(settle_loopers(kSettleTimeout));

	EXPECT_FALSE(BLooper::IsLive(looper));
	EXPECT_FALSE(BLooper::LockLooper(looper));
	EXPECT_EQ(BLooper::LockLooper(id), nullptr);
	EXPECT_FALSE(LockThroughStalePointer(looper));

	// The same for one that never ran and was quit from outside.
	std::promise<void> gone2;
	auto* idle = new LoggingLooper(&log, &gone2);
	BMessenger messenger(idle);
	EXPECT_TRUE(messenger.IsValid());
	idle->Lock();
	idle->Quit();
	gone2.get_future().wait();
	EXPECT_FALSE(LockThroughStalePointer(idle));
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_EQ(messenger.SendMessage(FourCC("code")), B_BAD_PORT_ID);
}

TEST(Looper, MessagesForARemovedHandlerAreDropped)
{
	Log log;
	auto* looper = new LoggingLooper(&log);
	auto* handler = new LoggingHandler("handler", &log);
	looper->AddHandler(handler);
	looper->Run();
	BMessenger toHandler(handler);

	looper->Lock();
	looper->PostMessage(FourCC("lost"), handler);
	looper->PostMessage(FourCC("kept"));
	delete handler;  // leaves the looper; its queued message has nowhere to go
	looper->Unlock();
	ASSERT_TRUE(settle_loopers(kSettleTimeout));
	EXPECT_TRUE(log.Items().empty());
	EXPECT_FALSE(toHandler.IsValid());
	BMessage reply;
	EXPECT_EQ(toHandler.SendMessage(FourCC("lost"), &reply), B_BAD_HANDLER);

	looper->Lock();
	delete looper->kept;
	looper->Quit();
}

TEST(Looper, QuitFromInsideEndsTheLoopAndDeletesTheLooper)
{
	Log log;
	std::promise<void> gone;
	auto* looper = new LoggingLooper(&log, &gone);
	looper->Run();
	BMessenger messenger(looper);
	looper->PostMessage(FourCC("quit"));
	gone.get_future().wait();
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage(FourCC("code")), B_BAD_PORT_ID);

	// B_QUIT_REQUESTED asks QuitRequested (true by default) and quits.
	std::promise<void> gone2;
	auto* asked = new LoggingLooper(&log, &gone2);
	asked->Run();
	asked->PostMessage(B_QUIT_REQUESTED);
	gone2.get_future().wait();
	EXPECT_TRUE(log.Items().empty());
}

TEST(Messenger, RepliesNoRepliesAndNotUnderstood)
{
	Log log;
	auto* looper = new LoggingLooper(&log);
	looper->Run();
	BMessenger messenger(looper);

	struct Case {
		uint32 what;
		uint32 replyWhat;
	} cases[] = {
		{FourCC("echo"), FourCC("back")},
		{FourCC("ignr"), B_NO_REPLY},
		{FourCC("none"), B_MESSAGE_NOT_UNDERSTOOD},
	};
	for (const Case& c : cases) {
		BMessage reply;
		ASSERT_EQ(messenger.SendMessage(c.what, &reply), B_OK);
		EXPECT_EQ(reply.what, c.replyWhat);
		EXPECT_TRUE(reply.IsReply());
	}
	BMessage reply;
	BMessage echo(FourCC("echo"));
	ASSERT_EQ(messenger.SendMessage(&echo, &reply, 1000 * 1000, 1000 * 1000), B_OK);
	int32 value = 0;
	EXPECT_EQ(reply.FindInt32("value", &value), B_OK);
	EXPECT_EQ(value, 42);

	// Asking one's own looper for a reply would wait for itself.
	looper->PostMessage(FourCC("self"));
	ASSERT_TRUE(settle_loopers(kSettleTimeout));
	EXPECT_EQ(looper->selfStatus.load(), B_MESSAGE_TO_SELF);
	looper->Lock();
	EXPECT_EQ(messenger.SendMessage(FourCC("echo"), &reply), B_MESSAGE_TO_SELF);
	looper->Unlock();

	looper->Lock();
	looper->Quit();
}

TEST(Messenger, TimeOutsForDeliveryAndReply)
{
	Log log;
	auto* looper = new LoggingLooper(&log, nullptr, 1);
	looper->Run();
	BMessenger messenger(looper);

	// A reply that never comes: the handler keeps the message.
	BMessage reply;
	BMessage kept(FourCC("kept"));
	EXPECT_EQ(messenger.SendMessage(&kept, &reply, B_INFINITE_TIMEOUT, 20 * 1000), B_TIMED_OUT);
	ASSERT_TRUE(settle_loopers(kSettleTimeout));
	looper->Lock();
	BMessage late(FourCC("late"));
	EXPECT_NE(looper->kept->SendReply(&late), B_OK);  // nobody waits any more
	delete looper->kept;
	looper->kept = nullptr;

	// A queue that stays full: with the lock held the looper takes one message and waits for
	// the lock; the next one fills the queue of one.
	ASSERT_EQ(looper->PostMessage(FourCC("fill")), B_OK);
	while (looper->CountQueuedMessages() > 0)
		std::this_thread::yield();
	ASSERT_EQ(looper->PostMessage(FourCC("fill")), B_OK);
	EXPECT_EQ(looper->PostMessage(FourCC("fill")), B_WOULD_BLOCK);
	EXPECT_EQ(messenger.SendMessage(FourCC("more"), static_cast<BHandler*>(nullptr), 20 * 1000), B_TIMED_OUT);
	std::future<status_t> blocked = std::async(std::launch::async, [&messenger] {
		BMessage answer;
		BMessage echo(FourCC("echo"));
		return messenger.SendMessage(&echo, &answer, 20 * 1000, B_INFINITE_TIMEOUT);
	});
	EXPECT_EQ(blocked.get(), B_TIMED_OUT);
	looper->Unlock();
	ASSERT_TRUE(settle_loopers(kSettleTimeout));

	looper->Lock();
	looper->Quit();
}

TEST(Messenger, TargetThatEndsWhileWeWaitFailsAtOnce)
{
	Log log;
	std::promise<void> gone;
	auto* looper = new LoggingLooper(&log, &gone);
	std::promise<void> gate;
	looper->fGate = gate.get_future().share();
	looper->Run();
	BMessenger messenger(looper);
	looper->PostMessage(FourCC("gate"));   // holds the looper until the gate opens
	looper->PostMessage(FourCC("quit"));   // then ends it

	std::thread opener([&] {
		// Opens the gate once our request waits in the queue behind "quit".
		while (looper->CountQueuedMessages() < 2)
			std::this_thread::yield();
		gate.set_value();
	});
	BMessage reply;
	BMessage echo(FourCC("echo"));
	EXPECT_EQ(messenger.SendMessage(&echo, &reply, B_INFINITE_TIMEOUT, 10 * 1000 * 1000), B_BAD_PORT_ID);
	opener.join();
	gone.get_future().wait();
}

TEST(Settle, WaitsForChainsAndTimesOutOnABusyLooper)
{
	// Two loopers passing a counter back and forth: settled only once the chain has ended.
	class Relay : public BLooper {
	public:
		explicit Relay(std::atomic<int>* count) : BLooper("relay"), fCount(count) {}
		void MessageReceived(BMessage* message) override
		{
			int32 left = 0;
			if (message->what == FourCC("rely") && message->FindInt32("left", &left) == B_OK && left > 0) {
				fCount->fetch_add(1);
				BMessage next(FourCC("rely"));
				next.AddInt32("left", left - 1);
				fPeer->PostMessage(&next);
			}
		}
		BLooper* fPeer = nullptr;
		std::atomic<int>* fCount;
	};
	std::atomic<int> count{0};
	auto* a = new Relay(&count);
	auto* b = new Relay(&count);
	a->fPeer = b;
	b->fPeer = a;
	a->Run();
	b->Run();
	BMessage start(FourCC("rely"));
	start.AddInt32("left", 200);
	a->PostMessage(&start);
	ASSERT_TRUE(settle_loopers(kSettleTimeout));
	EXPECT_EQ(count.load(), 200);

	Log log;
	auto* busy = new LoggingLooper(&log);
	std::promise<void> gate;
	busy->fGate = gate.get_future().share();
	busy->Run();
	busy->PostMessage(FourCC("gate"));
	EXPECT_FALSE(settle_loopers(20 * 1000));
	gate.set_value();
	EXPECT_TRUE(settle_loopers(kSettleTimeout));

	for (BLooper* looper : {static_cast<BLooper*>(a), static_cast<BLooper*>(b), static_cast<BLooper*>(busy)}) {
		looper->Lock();
		looper->Quit();
	}
}

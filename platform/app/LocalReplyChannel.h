// Inside the kit: the reply channel of a sender in this process that blocks in
// BMessenger::SendMessage until its reply, a "no reply", or its time-out.
#pragma once

#include <condition_variable>
#include <mutex>

#include "app/Message.h"
#include "app/MessengerRemote.h"

class LocalReplyChannel : public BReplyChannel {
public:
	status_t Reply(const BMessage& reply) override;
	void NoReply(status_t reason) override;
	// Waits until `deadline` (monotonic microseconds) for the outcome and puts the reply in
	// *reply. After a time-out the channel takes no reply any more.
	status_t Wait(bigtime_t deadline, BMessage* reply);

private:
	enum class State { kWaiting, kReplied, kUnanswered, kAbandoned };

	std::mutex fMutex;
	std::condition_variable fChanged;
	State fState = State::kWaiting;
	BMessage fReply;
	status_t fReason = B_OK;
};

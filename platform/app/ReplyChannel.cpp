/*
 * Hands one reply, or the news that none will come, from the thread holding a message to the
 * sender blocked in Wait. Whichever of Reply, NoReply or Wait's time-out first moves fState out of
 * kWaiting settles the outcome.
 */
#include "app/LocalReplyChannel.h"

#include "app/LooperCore.h"
#include "support/AppDefs.h"

status_t LocalReplyChannel::Reply(const BMessage& reply)
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fState == State::kAbandoned)
		return B_BAD_PORT_ID;  // the sender gave up waiting
	if (fState != State::kWaiting)
		return B_DUPLICATE_REPLY;
	fReply = reply;
	fReply.fIsReply = true;
	fState = State::kReplied;
	fChanged.notify_all();
	return B_OK;
}

void LocalReplyChannel::NoReply(status_t reason)
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fState != State::kWaiting)
		return;
	fReason = reason;
	fState = State::kUnanswered;
	fChanged.notify_all();
}

status_t LocalReplyChannel::Wait(bigtime_t deadline, BMessage* reply)
{
	std::unique_lock<std::mutex> lock(fMutex);
	// The state is looked at before the clock, so a reply that landed just before the deadline
	// wins over the time-out.
	while (fState == State::kWaiting) {
		bigtime_t now = monotonic_now();
		if (now >= deadline) {
			fState = State::kAbandoned;
			return B_TIMED_OUT;
		}
		wait_for_slice(fChanged, lock, deadline);
	}
	if (fState == State::kReplied) {
		*reply = fReply;
		return B_OK;
	}
	if (fReason != B_OK)
		return fReason;
	// Handled and not answered: the sender learns it from the reply's code.
	reply->MakeEmpty();
	reply->what = B_NO_REPLY;
	reply->fIsReply = true;
	return B_OK;
}

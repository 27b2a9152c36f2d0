// A messenger: an address for messages. It names a handler of a looper in this process (by the
// looper's registry entry and the handler's token, never by a raw pointer that could dangle),
// or, through a transport, an application in another process (MessengerRemote.h).
// Messengers are values: copy them freely; a copy aims at the same target.
#pragma once

#include <memory>

#include "app/Handler.h"
#include "app/MessengerRemote.h"
#include "support/SupportDefs.h"

#include "app/Forward.h"

struct looper_core;

class BMessenger {
public:
	BMessenger();
	// Aims at `handler` in its looper, or, with handler NULL, at `looper`'s preferred handler.
	// *result: B_OK; B_BAD_HANDLER for a handler in no looper; B_MISMATCHED_VALUES when the
	// handler belongs to another looper than the one given; B_BAD_VALUE when both are NULL.
	BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
	// Aims at the application with this signature: be_app when it is this process's, otherwise
	// whatever the registered remote resolver finds (invalid when there is none or it fails).
	BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
	BMessenger(const BMessenger& other);
	BMessenger& operator=(const BMessenger& other);
	~BMessenger();

	// True while the target can still receive messages.
	bool IsValid() const;
	bool IsTargetLocal() const;
	// The target handler and its looper, or NULL. Safe to use only with the looper locked.
	BHandler* Target(BLooper** looper) const;
	// Locks the target's looper; false when it is gone or remote.
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;
	team_id Team() const;

	// Delivers a copy without waiting for a reply. The time-out bounds the wait for room in a
	// full queue. B_BAD_PORT_ID when the target is gone; B_TIMED_OUT when the queue stays full.
	status_t SendMessage(uint32 command, BHandler* replyTo = NULL,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Delivers a copy and blocks until the reply arrives in *reply. Delivery and the wait for the
	// reply each have their time-out (B_TIMED_OUT). A target that ends before it answers fails
	// the call at once (B_BAD_PORT_ID); a handler that returns without answering gives a reply
	// whose what is B_NO_REPLY. Sending to the calling thread's own looper, or to a looper the
	// caller holds locked, would wait for itself: B_MESSAGE_TO_SELF.
	status_t SendMessage(uint32 command, BMessage* reply) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
		bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	// For transports that hand a message from another process to this messenger's (local)
	// target: delivers a copy whose SendReply goes to `channel`; if the copy dies unanswered the
	// channel's NoReply is called. Does not wait for the reply.
	status_t DeliverWithReplyChannel(const BMessage* message, std::shared_ptr<BReplyChannel> channel,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	// Registers how signatures outside this process are reached (the transport does this once,
	// at start). An empty function removes it.
	static void SetRemoteResolver(messenger_remote_resolver resolver);

private:
	friend class BMessage;
	friend class BLooper;
	friend class BApplication;

	status_t Deliver(const BMessage* message, BHandler* replyTo, bigtime_t timeout,
		std::shared_ptr<BReplyChannel> channel) const;

	std::shared_ptr<looper_core> fCore;  // the target looper's registry entry
	int32 fHandlerToken = B_NULL_TOKEN;  // B_NULL_TOKEN: the looper's preferred handler
	std::shared_ptr<BMessengerRemote> fRemote;  // set for a target in another process
};

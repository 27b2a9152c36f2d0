// The seam between the in-process messaging of this kit and a transport to other processes.
//
// Sending: BMessenger(signature, ...) for a signature that is not this process's application
// asks the resolver registered with BMessenger::SetRemoteResolver. A resolver that can reach
// the signature returns a BMessengerRemote; the messenger then hands every SendMessage to it.
//
// Receiving: a transport that hands a message from another process to a local looper delivers
// it with BMessenger::DeliverWithReplyChannel. The handler's SendReply goes to the channel; a
// message that dies without a reply calls its NoReply.
#pragma once

#include <functional>
#include <memory>

#include "support/SupportDefs.h"

#include "app/Forward.h"

// The way back to one waiting sender. Exactly one of Reply or NoReply is called, at most once,
// from whichever thread holds the message at the time.
class BReplyChannel {
public:
	virtual ~BReplyChannel() = default;
	// Carries `reply` back; the status is what SendReply returns.
	virtual status_t Reply(const BMessage& reply) = 0;
	// The message is gone without a reply: `reason` is B_OK when it was handled and not
	// answered, or the error that kept it from being handled (its looper died).
	virtual void NoReply(status_t reason) = 0;
	// True when the sender lives in another process.
	virtual bool IsRemote() const { return false; }
};

// A target in another process, as one transport reaches it.
class BMessengerRemote {
public:
	virtual ~BMessengerRemote() = default;
	virtual bool IsValid() const = 0;
	virtual team_id Team() const = 0;
	// Delivers a copy of `message` without waiting for a reply; replies to `replyTo` are the
	// transport's to route (it may refuse with B_BAD_VALUE).
	virtual status_t SendMessage(const BMessage* message, BHandler* replyTo, bigtime_t timeout) = 0;
	// Delivers a copy and blocks for the reply under both time-outs (B_INFINITE_TIMEOUT: none).
	// A peer that dies or closes the connection ends the wait at once with an error.
	virtual status_t SendMessage(const BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout, bigtime_t replyTimeout) = 0;
};

// Asked for each signature that is not this process's application. Returns the remote target,
// or NULL with *result set (B_BAD_VALUE for a malformed signature, B_BAD_TEAM_ID or
// B_NAME_NOT_FOUND when nothing runs under it). May be called from any thread.
typedef std::function<std::shared_ptr<BMessengerRemote>(const char* signature, team_id team,
	status_t* result)>
	messenger_remote_resolver;

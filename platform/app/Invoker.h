// An invoker: something that sends a message to a target when it is invoked (menu items and
// controls derive from it). It owns its model message; Invoke sends a copy.
#pragma once

#include "app/Messenger.h"
#include "support/SupportDefs.h"

#include "app/Forward.h"

class BInvoker {
public:
	BInvoker();
	// Takes ownership of `message`.
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = NULL);
	BInvoker(BMessage* message, BMessenger target);
	virtual ~BInvoker();
	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	// Replaces (and deletes) the model message; takes ownership of the new one (NULL allowed).
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const;
	uint32 Command() const;  // the model message's what, 0 without one

	// Aims at `handler` (in its looper) or at `looper`'s preferred handler; the status of the
	// messenger that results (see BMessenger). NULL, NULL clears the target.
	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = NULL);
	virtual status_t SetTarget(BMessenger messenger);
	bool IsTargetLocal() const;
	BHandler* Target(BLooper** looper = NULL) const;
	BMessenger Messenger() const;

	// Where replies to the sent messages go.
	status_t SetHandlerForReply(BHandler* handler);
	BHandler* HandlerForReply() const;

	// Sends a copy of `message`, or of the model message when NULL, to the target. B_BAD_VALUE
	// without a message, B_BAD_PORT_ID without a valid target; otherwise the send's status.
	virtual status_t Invoke(BMessage* message = NULL);

private:
	BMessage* fMessage = nullptr;
	BMessenger fMessenger;
	BHandler* fReplyTo = nullptr;
};

// Inside the kit: what a queued message knows about its delivery. Copies of a message never
// carry this; only the one message a looper holds for dispatch (or a transport hands in) does.
#pragma once

#include <memory>

#include "app/Handler.h"
#include "app/Messenger.h"
#include "support/SupportDefs.h"

class BReplyChannel;

struct message_delivery {
	// The target handler; B_NULL_TOKEN means the looper's preferred handler.
	int32 targetToken = B_NULL_TOKEN;
	// Where SendReply goes when nobody waits: the reply handler named at posting.
	BMessenger replyTo;
	// The waiting sender, if any, and whether it has had its reply.
	std::shared_ptr<BReplyChannel> channel;
	bool replied = false;
	// Given to the channel when the message dies unanswered: B_OK once it was dispatched, the
	// error that kept it from its handler otherwise.
	status_t dropReason = B_OK;
	// The kit's own request to end the loop; never set from message content.
	bool quitLoop = false;
};

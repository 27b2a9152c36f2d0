// Replies: a message delivered with a waiting sender, or with a reply handler named at posting,
// can be answered once.
#include "app/Message.h"
#include "app/MessageDelivery.h"
#include "app/Messenger.h"
#include "app/MessengerRemote.h"
#include "support/AppDefs.h"

bool BMessage::IsSourceWaiting() const
{
	return fDelivery && fDelivery->channel && !fDelivery->replied;
}

// False for a local waiting sender and for a message without a channel. Unlike IsSourceWaiting, it
// stays true after the reply has gone out.
bool BMessage::IsSourceRemote() const
{
	return fDelivery && fDelivery->channel && fDelivery->channel->IsRemote();
}

bool BMessage::IsReply() const
{
	return fIsReply;
}

status_t BMessage::SendReply(uint32 command)
{
	BMessage reply(command);
	return SendReply(&reply);
}

status_t BMessage::SendReply(BMessage* reply)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	if (!fDelivery)
		return B_BAD_REPLY;
	// A waiting sender takes precedence over a reply handler.
	if (fDelivery->channel) {
		if (fDelivery->replied)
			return B_DUPLICATE_REPLY;
		// Set before the call, so a Reply that fails still uses up the one answer.
		fDelivery->replied = true;
		return fDelivery->channel->Reply(*reply);
	}
	if (!fDelivery->replyTo.IsValid())
		return B_BAD_REPLY;
	// The mark goes on a copy, leaving the caller's message unchanged.
	BMessage copy(*reply);
	copy.fIsReply = true;
	return fDelivery->replyTo.SendMessage(&copy, static_cast<BHandler*>(nullptr), 0);
}

BMessenger BMessage::ReturnAddress() const
{
	if (fDelivery)
		return fDelivery->replyTo;
	return BMessenger();
}

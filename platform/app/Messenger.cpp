/*
 * Addresses a handler or looper and sends messages to it, either inside this process or through a
 * remote object. The constructors settle the target once, as a shared looper core plus a handler
 * token or as a remote, and later calls go by whichever is set. Local sends meet in Deliver, which
 * queues a private copy carrying the delivery record. A synchronous send also attaches a reply
 * channel and blocks on it until the answer or the deadline.
 */
#include "app/Messenger.h"

#include <strings.h>
#include <unistd.h>

#include <mutex>

#include "app/Application.h"
#include "app/LocalReplyChannel.h"
#include "app/Looper.h"
#include "app/LooperCore.h"
#include "app/Message.h"
#include "app/MessageDelivery.h"

namespace {

// The mutex guards the resolver, which one thread may replace while another is constructing a
// messenger.
struct remote_resolver_slot {
	std::mutex mutex;
	messenger_remote_resolver resolver;
};

remote_resolver_slot& resolver_slot()
{
	// Never destroyed: other threads may still send while the program exits.
	static remote_resolver_slot* slot = new remote_resolver_slot;
	return *slot;
}

// The answer is a snapshot: the looper may stop accepting as soon as the mutex is released, so a
// send can still fail afterwards.
bool accepting(const std::shared_ptr<looper_core>& core)
{
	std::lock_guard<std::mutex> guard(core->mutex);
	return core->accepting;
}

}  // namespace

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler != nullptr) {
		BLooper* owner = handler->Looper();
		if (owner == nullptr)
			status = B_BAD_HANDLER;
		else if (looper != nullptr && looper != owner)
			status = B_MISMATCHED_VALUES;
		else {
			// The handler is kept as a token, not a pointer, so later calls look it up again and
			// can find it gone.
			fCore = registry_find(owner);
			fHandlerToken = handler->Token();
		}
	} else if (looper != nullptr) {
		fCore = registry_find(looper);
		fHandlerToken = B_NULL_TOKEN;
	} else {
		status = B_BAD_VALUE;
	}
	// Reached when the registry has no core for the looper.
	if (status == B_OK && !fCore)
		status = B_BAD_VALUE;
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
	status_t status = B_BAD_VALUE;
	if (signature != nullptr && signature[0] != '\0') {
		// Signatures are MIME types, which compare without regard to case.
		BApplication* app = be_app;
		// A negative team matches any process. With our own signature, team -1 or our own pid
		// picks this application; another pid goes to the resolver.
		if (app != nullptr && strcasecmp(signature, app->Signature()) == 0 && (team < 0 || team == getpid())) {
			fCore = registry_find(app);
			fHandlerToken = app->Token();
			status = fCore ? B_OK : B_BAD_VALUE;
		} else {
			messenger_remote_resolver resolver;
			{
				remote_resolver_slot& slot = resolver_slot();
				std::lock_guard<std::mutex> guard(slot.mutex);
				// Copied out so the resolver runs without the mutex held; it may then call
				// SetRemoteResolver or build another messenger by signature without deadlocking.
				resolver = slot.resolver;
			}
			status = B_NAME_NOT_FOUND;
			if (resolver) {
				// A returned target counts as success whatever status the resolver wrote. With no
				// target, its error is passed on, but B_OK becomes B_NAME_NOT_FOUND.
				fRemote = resolver(signature, team, &status);
				if (fRemote)
					status = B_OK;
				else if (status == B_OK)
					status = B_NAME_NOT_FOUND;
			}
		}
	}
	if (result != nullptr)
		*result = status;
}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

void BMessenger::SetRemoteResolver(messenger_remote_resolver resolver)
{
	remote_resolver_slot& slot = resolver_slot();
	std::lock_guard<std::mutex> guard(slot.mutex);
	slot.resolver = std::move(resolver);
}

bool BMessenger::IsValid() const
{
	if (fRemote)
		return fRemote->IsValid();
	if (!fCore || !accepting(fCore))
		return false;
	return fHandlerToken == B_NULL_TOKEN || BHandler::HandlerForToken(fHandlerToken) != nullptr;
}

bool BMessenger::IsTargetLocal() const
{
	return fCore != nullptr;
}

// Returns null with *looper set when the target is the preferred handler, or when the handler is
// gone or now belongs to another looper. A remote target gives null for both.
BHandler* BMessenger::Target(BLooper** looper) const
{
	BLooper* targetLooper = nullptr;
	BHandler* handler = nullptr;
	if (fCore) {
		std::lock_guard<std::mutex> guard(fCore->mutex);
		if (fCore->alive)
			targetLooper = fCore->looper;
	}
	if (targetLooper != nullptr && fHandlerToken != B_NULL_TOKEN) {
		handler = BHandler::HandlerForToken(fHandlerToken);
		if (handler != nullptr && handler->Looper() != targetLooper)
			handler = nullptr;
	}
	if (looper != nullptr)
		*looper = targetLooper;
	return handler;
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!fCore)
		return B_BAD_VALUE;
	return fCore->Acquire(timeout);
}

team_id BMessenger::Team() const
{
	if (fRemote)
		return fRemote->Team();
	return fCore ? team_id(getpid()) : -1;
}

// A messenger for a looper's preferred handler differs from one naming that same handler, because
// the first holds B_NULL_TOKEN.
bool BMessenger::operator==(const BMessenger& other) const
{
	return fCore == other.fCore && fHandlerToken == other.fHandlerToken && fRemote == other.fRemote;
}

// ---- sending ---------------------------------------------------------------------------------------

status_t BMessenger::Deliver(const BMessage* message, BHandler* replyTo, bigtime_t timeout,
	std::shared_ptr<BReplyChannel> channel) const
{
	if (!fCore)
		return B_BAD_PORT_ID;
	// The caller keeps its own message and may change or reuse it once this returns.
	auto copy = std::make_unique<BMessage>(*message);
	copy->fDelivery = std::make_unique<message_delivery>();
	copy->fDelivery->targetToken = fHandlerToken;
	// A reply handler without a looper is dropped silently: the send goes ahead, and a later
	// SendReply finds no valid address.
	if (replyTo != nullptr && replyTo->Looper() != nullptr)
		copy->fDelivery->replyTo = BMessenger(replyTo);
	copy->fDelivery->channel = std::move(channel);
	status_t status = fCore->Enqueue(copy, timeout, looper_core::Placement::kBack);
	if (status != B_OK && copy)
		copy->fDelivery->channel.reset();  // the failure is reported by our status, not twice
	return status;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo, bigtime_t timeout) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo, timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (fRemote)
		return fRemote->SendMessage(message, replyTo, timeout);
	return Deliver(message, replyTo, timeout, nullptr);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout) const
{
	if (message == nullptr || reply == nullptr)
		return B_BAD_VALUE;
	if (fRemote)
		return fRemote->SendMessage(message, reply, deliveryTimeout, replyTimeout);
	if (!fCore)
		return B_BAD_PORT_ID;
	{
		// The target could not handle the message before we stopped waiting for it.
		thread_id self = current_thread();
		std::lock_guard<std::mutex> guard(fCore->mutex);
		if (fCore->thread == self || fCore->owner == self)
			return B_MESSAGE_TO_SELF;
	}
	// Shared between this call and the queued message, so if the wait times out, a late SendReply
	// still has a live channel to call.
	auto channel = std::make_shared<LocalReplyChannel>();
	status_t status = Deliver(message, nullptr, deliveryTimeout, channel);
	if (status != B_OK)
		return status;
	// The reply deadline is computed only after delivery, so the two timeouts add up: 1 second to
	// deliver and 2 to reply can block for about 3.
	return channel->Wait(deadline_after(replyTimeout), reply);
}

status_t BMessenger::DeliverWithReplyChannel(const BMessage* message,
	std::shared_ptr<BReplyChannel> channel, bigtime_t timeout) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// The channel travels in the delivery record of a locally queued message, so a remote target
	// is refused.
	if (fRemote)
		return B_BAD_VALUE;
	return Deliver(message, nullptr, timeout, std::move(channel));
}

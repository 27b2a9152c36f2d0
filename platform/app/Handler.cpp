/*
 * Gives handlers process-wide tokens and links them to a looper and to a next handler.
 * Construction enters the object in a mutex-guarded table and destruction takes it out, so a
 * looper can turn a queued token back into a pointer at dispatch. The looper and next-handler
 * links are atomics, which lets LockLooper read the looper before it holds any lock.
 */
#include "app/Handler.h"

#include <mutex>
#include <unordered_map>

#include "app/Looper.h"
#include "app/Message.h"
#include "support/AppDefs.h"

namespace {

// Tokens of live handlers. A token is never reused, so a stale one resolves to nothing.
struct handler_table {
	std::mutex mutex;
	std::unordered_map<int32, BHandler*> handlers;
	int32 nextToken = 1;
};

handler_table& table()
{
	// Never destroyed: looper threads may still finish while the program exits.
	static handler_table* instance = new handler_table;
	return *instance;
}

}  // namespace

BHandler::BHandler(const char* name) : fName(name ? name : "")
{
	handler_table& t = table();
	std::lock_guard<std::mutex> guard(t.mutex);
	fToken = t.nextToken++;
	t.handlers[fToken] = this;
}

BHandler::~BHandler()
{
	{
		// The token goes first, so a message still queued for it resolves to nothing. The inner
		// block frees the table mutex before the looper is called.
		handler_table& t = table();
		std::lock_guard<std::mutex> guard(t.mutex);
		t.handlers.erase(fToken);
	}
	BLooper* looper = fLooper.load();
	if (looper != nullptr && looper != this)
		looper->RemoveHandler(this);
}

BHandler* BHandler::HandlerForToken(int32 token)
{
	handler_table& t = table();
	std::lock_guard<std::mutex> guard(t.mutex);
	auto it = t.handlers.find(token);
	return it == t.handlers.end() ? nullptr : it->second;
}

void BHandler::MessageReceived(BMessage* message)
{
	BHandler* next = fNextHandler.load();
	if (next != nullptr && next != this) {
		next->MessageReceived(message);
		return;
	}
	if (message != nullptr && message->IsSourceWaiting())
		message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

BLooper* BHandler::Looper() const
{
	return fLooper.load();
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper.store(looper);
}

void BHandler::SetName(const char* name)
{
	fName = name ? name : "";
}

const char* BHandler::Name() const
{
	return fName.c_str();
}

void BHandler::SetNextHandler(BHandler* handler)
{
	fNextHandler.store(handler);
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler.load();
}

bool BHandler::LockLooper()
{
	BLooper* looper = fLooper.load();
	if (looper == nullptr || !BLooper::LockLooper(looper))
		return false;
	// The handler may have moved or left while this thread waited for the lock, so the looper is
	// compared again and a wrong one is unlocked.
	if (fLooper.load() != looper) {
		looper->Unlock();
		return false;
	}
	return true;
}

void BHandler::UnlockLooper()
{
	BLooper* looper = fLooper.load();
	if (looper != nullptr)
		looper->Unlock();
}

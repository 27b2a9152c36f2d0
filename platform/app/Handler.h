// A handler: something that receives messages in a looper's thread. Every handler has a token,
// a process-wide number that queued messages and messengers use to name it; once the handler is
// deleted the token resolves to nothing and messages for it are dropped.
#pragma once

#include <atomic>
#include <string>

#include "support/SupportDefs.h"

#include "app/Forward.h"

// The token no handler has.
constexpr int32 B_NULL_TOKEN = -1;

class BHandler {
public:
	explicit BHandler(const char* name = NULL);
	// A handler still in a looper is removed from it first (the caller holds the looper's lock).
	virtual ~BHandler();
	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	// Called in the looper's thread with the looper locked. The base passes the message to the
	// next handler when there is one; otherwise it answers B_MESSAGE_NOT_UNDERSTOOD when the
	// sender waits for a reply, and does nothing when nobody waits.
	virtual void MessageReceived(BMessage* message);

	// The looper this handler was added to, or NULL.
	BLooper* Looper() const;
	void SetName(const char* name);
	const char* Name() const;

	// Where MessageReceived passes what it does not handle. AddHandler sets it to the looper.
	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	// Locks the handler's looper and checks that the handler still belongs to it.
	bool LockLooper();
	void UnlockLooper();

	int32 Token() const { return fToken; }
	// The live handler with this token, or NULL. The pointer is only safe to use while the
	// handler's looper is locked.
	static BHandler* HandlerForToken(int32 token);

private:
	friend class BLooper;
	void SetLooper(BLooper* looper);

	std::string fName;
	std::atomic<BLooper*> fLooper{nullptr};
	std::atomic<BHandler*> fNextHandler{nullptr};
	int32 fToken;
};

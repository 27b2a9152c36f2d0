// A window that remembers every message its MessageReceived saw, for tests that check what
// reached a window (keys it did not take, commands of its menus, drops) and what did not.
// The copies are kept under a lock of their own: a test reads them from its own thread while
// the window's thread adds to them.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/Message.h"
#include "interface/Window.h"

namespace gptest {

class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame = BRect(100, 100, 299, 199), const char* title = "test",
		window_type type = B_DOCUMENT_WINDOW)
		: BWindow(frame, title, type, 0)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		{
			std::lock_guard<std::mutex> hold(fLock);
			fMessages.push_back(*message);
		}
		BWindow::MessageReceived(message);
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMessages;
	}
	// The codes of the messages, in the order they came.
	std::vector<uint32> Codes()
	{
		std::vector<uint32> codes;
		for (const BMessage& m : Messages())
			codes.push_back(m.what);
		return codes;
	}
	int Count(uint32 what)
	{
		std::vector<uint32> codes = Codes();
		return int(std::count(codes.begin(), codes.end(), what));
	}
	void Clear()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fMessages.clear();
	}

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

}  // namespace gptest

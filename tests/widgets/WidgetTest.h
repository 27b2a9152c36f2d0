// What the widget tests share: an application running on a thread of its own, windows and
// loopers that remember what they were sent, and input given at view coordinates.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "graphics/Rect.h"
#include "interface/Window.h"
#include "support/AppDefs.h"
#include "testing/RecordingWindow.h"
#include "testing/Testing.h"

class BView;

// The test program's application; it remembers the messages it handled.
class TestApp : public BApplication {
public:
	TestApp();
	void MessageReceived(BMessage* message) override;
	void RefsReceived(BMessage* message) override;
	void ReadyToRun() override;

	// Ready once the application's loop runs.
	std::future<void> Running();

	int Count(uint32 what);
	void Clear();

private:
	void Record(uint32 what);

	std::mutex fLock;
	std::vector<uint32> fReceived;
	std::promise<void> fRunning;
};

// Windows that remember what reached them, at the size and place each test gives.
using gptest::RecordingWindow;

// A looper that keeps a copy of every message it is sent.
class RecordingLooper : public BLooper {
public:
	RecordingLooper() : BLooper("receiver") {}
	void MessageReceived(BMessage* message) override;
	std::vector<BMessage> Messages();

private:
	std::mutex fLock;
	std::vector<BMessage> fMessages;
};

class WidgetTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	static TestApp& App();

	// Runs `call` with the window locked and returns its result.
	template <typename Call>
	static auto WithLock(BWindow* window, Call call)
	{
		window->Lock();
		auto result = call();
		window->Unlock();
		return result;
	}
	static void Quit(BWindow* window);

	// Keys are pressed, and the tests wait for their effects, through the testing kit
	// (gptest::PressKey, gptest::TypeText, gptest::PressCommandKey, gptest::settle).
	// The mouse, at a point of a view (or of the window's content).
	static void ClickInView(BWindow* window, BView* view, BPoint where, int32 clicks = 1);
	static void DragInView(BWindow* window, BView* view, BPoint from, BPoint to);
	static void ClickAt(BWindow* window, BPoint windowWhere);
	// Double-clicks a row of an open panel's list.
	static void DoubleClickRow(BWindow* panel, int32 row);

	// Windows on the screen.
	static BWindow* FindPopup();
	static BWindow* FindWindowTitled(const char* title);
	static int CountWindowsTitled(const char* title);
	static BRect FrameOf(BWindow* window);
	static BRect ScreenFrame();

	// Pixels, in window coordinates.
	static rgb_color PixelAt(BWindow* window, BPoint where);
	static int DarkPixels(BWindow* window, BRect area);

	static BPoint CenterOf(BRect r) { return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
	// The centre of a menu bar item, in the bar's coordinates.
	static BPoint ItemCenter(BWindow* window, class BMenuItem* item);
	// The part of a menu row where its check mark goes.
	static BRect MarkColumn(BRect row) { return BRect(row.left + 2, row.top + 2, row.left + 17, row.bottom - 2); }
	static rgb_color ThumbColor() { return make_color(0xe4, 0xe4, 0xe4); }
};

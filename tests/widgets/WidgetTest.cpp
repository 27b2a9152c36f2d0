/*
 * Runs the application that the widget tests share and gives them helpers for input, window lookup
 * and pixel checks. A global test environment starts the application's loop on a second thread,
 * and ends it by posting a quit message and joining. Messages are recorded on looper threads and
 * read from the test thread, so both sides take a mutex. Helpers that aim at a view, a window
 * point or a menu item hold the window's lock only while they convert or read coordinates; the
 * clicks and drags are sent after it is released.
 */
#include "WidgetTest.h"


#include <algorithm>
#include <cmath>
#include <future>
#include <cstring>
#include <thread>

#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "testing/Testing.h"

namespace {

constexpr const char* kSignature = "application/x-vnd.Glimmerpix-WidgetTests";

TestApp* sApp = nullptr;
std::thread sAppThread;

// One application for the whole program, its loop on a thread of its own so that the tests
// keep the main thread. The tests start once the loop runs: settle() waits only for running
// loopers, so a message posted to an application whose thread has not yet started would be
// left behind by it.
class AppEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		gptest::UseHeadless();
		sApp = new TestApp();
		// The future is taken before the thread starts; ReadyToRun() fulfils it from the loop's
		// thread.
		std::future<void> running = sApp->Running();
		sAppThread = std::thread([] { sApp->Run(); });
		running.wait();
		gptest::settle();
	}

	void TearDown() override
	{
		sApp->PostMessage(B_QUIT_REQUESTED);
		// The loop's thread still uses the object until Run() returns, so the delete has to follow
		// the join.
		sAppThread.join();
		delete sApp;
		sApp = nullptr;
	}
};

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const sEnvironment =
	::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Each live window in turn, locked while `visit` looks at it; stops when it returns true.
template <typename Visit>
BWindow* FindWindow(Visit visit)
{
	for (int32 i = 0; BLooper* looper = be_app->WindowAt(i); i++) {
		// A looper that cannot be locked is passed over and the search goes on.
		if (!BLooper::LockLooper(looper))
			continue;
		auto* window = dynamic_cast<BWindow*>(looper);
		// Hidden windows never reach `visit`, so the finders and the count ignore them. The window
		// found is returned unlocked.
		bool found = window != nullptr && !window->IsHidden() && visit(window);
		looper->Unlock();
		if (found)
			return window;
	}
	return nullptr;
}

}  // namespace

// TestApp.

TestApp::TestApp() : BApplication(kSignature) {}

std::future<void> TestApp::Running()
{
	// A promise gives out its future only once, so a second call would throw.
	return fRunning.get_future();
}

void TestApp::ReadyToRun()
{
	fRunning.set_value();
}

void TestApp::Record(uint32 what)
{
	std::lock_guard<std::mutex> hold(fLock);
	fReceived.push_back(what);
}

void TestApp::MessageReceived(BMessage* message)
{
	Record(message->what);
	BApplication::MessageReceived(message);
}

void TestApp::RefsReceived(BMessage* message)
{
	Record(message->what);
}

int TestApp::Count(uint32 what)
{
	std::lock_guard<std::mutex> hold(fLock);
	return int(std::count(fReceived.begin(), fReceived.end(), what));
}

void TestApp::Clear()
{
	std::lock_guard<std::mutex> hold(fLock);
	fReceived.clear();
}

// RecordingLooper.

void RecordingLooper::MessageReceived(BMessage* message)
{
	std::lock_guard<std::mutex> hold(fLock);
	fMessages.push_back(*message);
}

std::vector<BMessage> RecordingLooper::Messages()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fMessages;
}

// WidgetTest.

void WidgetTest::SetUp()
{
	// Messages still under way are handled before the record is emptied; otherwise they would
	// count towards the new test.
	gptest::settle();
	App().Clear();
}

void WidgetTest::TearDown()
{
	gptest::settle();
}

TestApp& WidgetTest::App()
{
	return *sApp;
}

void WidgetTest::Quit(BWindow* window)
{
	if (window->Lock())
		window->Quit();
}

void WidgetTest::ClickInView(BWindow* window, BView* view, BPoint where, int32 clicks)
{
	// A failed assertion returns from this helper only, and the calling test carries on.
	ASSERT_NE(view, nullptr);
	BPoint screen = WithLock(window, [&] { return view->ConvertToScreen(where); });
	gptest::Click(window, screen, B_PRIMARY_MOUSE_BUTTON, clicks);
}

void WidgetTest::DragInView(BWindow* window, BView* view, BPoint from, BPoint to)
{
	BPoint a = WithLock(window, [&] { return view->ConvertToScreen(from); });
	BPoint b = WithLock(window, [&] { return view->ConvertToScreen(to); });
	gptest::Drag(window, a, b);
}

void WidgetTest::ClickAt(BWindow* window, BPoint windowWhere)
{
	ASSERT_NE(window, nullptr);
	BPoint screen = WithLock(window, [&] { return window->ConvertToScreen(windowWhere); });
	gptest::Click(window, screen);
}

void WidgetTest::DoubleClickRow(BWindow* panel, int32 row)
{
	BView* list = WithLock(panel, [&] { return panel->FindView("list"); });
	ASSERT_NE(list, nullptr);
	font_height h;
	be_plain_font->GetHeight(&h);
	// Must agree with the row height the list uses, and assumes it is not scrolled. Heights
	// summing to 12.2 round up to 13 and give 17, so row 2 is clicked at y = 42.5.
	float rowHeight = std::ceil(h.ascent + h.descent + h.leading) + 4;
	BPoint where(40, row * rowHeight + rowHeight / 2);
	// A double click is sent as two clicks, with counts 1 and 2.
	ClickInView(panel, list, where, 1);
	ClickInView(panel, list, where, 2);
}

BWindow* WidgetTest::FindPopup()
{
	return FindWindow([](BWindow* w) { return (w->Flags() & B_POPUP_MENU_WINDOW) != 0; });
}

BWindow* WidgetTest::FindWindowTitled(const char* title)
{
	return FindWindow([&](BWindow* w) { return std::strcmp(w->Title(), title) == 0; });
}

int WidgetTest::CountWindowsTitled(const char* title)
{
	int count = 0;
	FindWindow([&](BWindow* w) {
		count += std::strcmp(w->Title(), title) == 0;
		// Returning false keeps the search going through the remaining windows.
		return false;
	});
	return count;
}

BRect WidgetTest::FrameOf(BWindow* window)
{
	return gptest::WindowOnScreen(window).frame;
}

BRect WidgetTest::ScreenFrame()
{
	return BScreen(B_MAIN_SCREEN_ID).Frame();
}

rgb_color WidgetTest::PixelAt(BWindow* window, BPoint where)
{
	gptest::Pixels pixels = gptest::WindowPixels(window);
	// Conversion truncates towards zero, so -0.4 reads column 0. Points outside the window give
	// zero in all channels, alpha included.
	int32 x = int32(where.x), y = int32(where.y);
	if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
		return make_color(0, 0, 0, 0);
	return pixels.ColorAt(x, y);
}

int WidgetTest::DarkPixels(BWindow* window, BRect area)
{
	gptest::Pixels pixels = gptest::WindowPixels(window);
	int dark = 0;
	// Both edges of the area are included, so left 2 to right 17 covers 16 columns; parts outside
	// the window are skipped.
	for (int32 y = std::max(0, int32(area.top)); y <= int32(area.bottom) && y < pixels.height; y++) {
		for (int32 x = std::max(0, int32(area.left)); x <= int32(area.right) && x < pixels.width; x++) {
			rgb_color c = pixels.ColorAt(x, y);
			// The channel sum must be below 384: a grey of 127 counts as dark, 128 does not.
			dark += (c.red + c.green + c.blue) < 3 * 0x80;
		}
	}
	return dark;
}

BPoint WidgetTest::ItemCenter(BWindow* window, BMenuItem* item)
{
	return WithLock(window, [&] { return CenterOf(item->Frame()); });
}

// The mouse wheel scrolls the scroll view under the pointer, and bursts of mouse moves and
// resizes reach a busy window as their latest event only.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "display/Display.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "testing/Testing.h"
#include "WidgetTest.h"

namespace {

// A target that scrolls over a content of 1000 x 1000 in steps of 10 and 100, and records
// the mouse moves it is given.
class Target : public BView {
public:
	Target() : BView(BRect(0, 0, 199, 149), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
	void AttachedToWindow() override
	{
		for (orientation o : {B_HORIZONTAL, B_VERTICAL}) {
			if (BScrollBar* bar = ScrollBar(o)) {
				bar->SetRange(0, 1000);
				bar->SetSteps(10, 100);
			}
		}
	}
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		std::lock_guard<std::mutex> hold(lock);
		moves.push_back(where);
		(void)transit;
	}
	void MouseDown(BPoint where) override
	{
		std::lock_guard<std::mutex> hold(lock);
		downs.push_back(where);
		moves.push_back(BPoint(-1, -1));  // marks the click's place among the moves
	}
	std::mutex lock;
	std::vector<BPoint> moves, downs;
};

// A window that counts the resizes it handled.
class CountingWindow : public BWindow {
public:
	CountingWindow() : BWindow(BRect(100, 100, 399, 349), "wheel", B_TITLED_WINDOW, 0) {}
	void FrameResized(float width, float height) override
	{
		resizes++;
		BWindow::FrameResized(width, height);
	}
	std::atomic<int> resizes{0};
};

class WheelTest : public WidgetTest {
protected:
	void Open(bool horizontal, bool vertical)
	{
		window = new CountingWindow();
		target = new Target();
		target->MoveTo(10, 10);
		window->Lock();
		window->AddChild(new BScrollView("scroll", target, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0,
			horizontal, vertical));
		window->Unlock();
		window->Show();
		gptest::settle();
	}
	void TearDown() override
	{
		if (window != nullptr)
			Quit(window);
		WidgetTest::TearDown();
	}
	float Value(orientation o)
	{
		return WithLock(window, [&] {
			BScrollBar* bar = target->ScrollBar(o);
			return bar != nullptr ? bar->Value() : -1.0f;
		});
	}
	void Reset()
	{
		WithLock(window, [&] {
			for (orientation o : {B_HORIZONTAL, B_VERTICAL})
				if (BScrollBar* bar = target->ScrollBar(o))
					bar->SetValue(0);
			return 0;
		});
	}
	BPoint OnScreen(BView* view, BPoint where)
	{
		return WithLock(window, [&] { return view->ConvertToScreen(where); });
	}

	CountingWindow* window = nullptr;
	Target* target = nullptr;
};

}  // namespace

// Each notch moves a bar by three small steps; Shift or a sideways wheel scrolls sideways.
TEST_F(WheelTest, NotchesScrollTheBarsOfTheViewUnderThePointer)
{
	Open(true, true);
	struct Case {
		const char* name;
		float dx, dy;
		uint32 modifiers;
		float horizontal, vertical;
	};
	const Case cases[] = {
		{"one notch down", 0, 1, 0, 0, 30},
		{"two notches down", 0, 2, 0, 0, 60},
		{"up at the top stays at 0", 0, -1, 0, 0, 0},
		{"Shift turns it sideways", 0, 1, B_SHIFT_KEY, 30, 0},
		{"a sideways wheel", 1, 0, 0, 30, 0},
		{"far past the end stops at the end", 0, 500, 0, 0, 1000},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Reset();
		gptest::settle();
		gptest::TurnWheel(window, OnScreen(target, BPoint(50, 50)), c.dx, c.dy, c.modifiers);
		gptest::settle();
		EXPECT_FLOAT_EQ(Value(B_HORIZONTAL), c.horizontal);
		EXPECT_FLOAT_EQ(Value(B_VERTICAL), c.vertical);
	}

	// Over a bar, either turn moves that bar; over nothing scrollable, nothing moves.
	Reset();
	BScrollBar* horizontal = WithLock(window, [&] { return target->ScrollBar(B_HORIZONTAL); });
	gptest::TurnWheel(window, OnScreen(horizontal, BPoint(40, 5)), 0, 1);
	gptest::settle();
	EXPECT_FLOAT_EQ(Value(B_HORIZONTAL), 30);
	EXPECT_FLOAT_EQ(Value(B_VERTICAL), 0);
	gptest::TurnWheel(window, OnScreen(target, BPoint(0, 0)) + BPoint(240, 200), 0, 1);
	gptest::settle();
	EXPECT_FLOAT_EQ(Value(B_VERTICAL), 0);
}

// A view that only scrolls sideways takes a plain turn sideways.
TEST_F(WheelTest, AViewWithOnlyAHorizontalBarScrollsSideways)
{
	Open(true, false);
	gptest::TurnWheel(window, OnScreen(target, BPoint(50, 50)), 0, 1);
	gptest::settle();
	EXPECT_FLOAT_EQ(Value(B_HORIZONTAL), 30);
}

// While the window is busy, a burst of moves becomes its last move; a click between two
// bursts keeps its place, and a burst of resizes ends at the last size.
TEST_F(WheelTest, BurstsOfMovesAndResizesAreFolded)
{
	Open(false, true);
	BPoint origin = OnScreen(target, BPoint(0, 0));
	gptest::MouseMove(window, origin + BPoint(5, 5));
	gptest::settle();
	WithLock(window, [&] {
		std::lock_guard<std::mutex> hold(target->lock);
		target->moves.clear();
		return 0;
	});

	window->Lock();  // the window handles nothing until the bursts are queued
	for (int i = 1; i <= 40; i++)
		gptest::MouseMove(window, origin + BPoint(float(i), 20));
	gptest::MouseDown(window, origin + BPoint(40, 20));
	for (int i = 1; i <= 40; i++)
		gptest::MouseMove(window, origin + BPoint(float(i), 30), 1);
	for (int i = 1; i <= 30; i++)
		gptest::UserResize(window, 300 + i, 250 + i);
	// Every injected event has gone through the display before the window takes any.
	display::Display::Get()->Call([](display::Backend&) {});
	while (display::Display::Get()->Activity() == 0 || !display::Display::Get()->IsIdle())
		display::Display::Get()->Call([](display::Backend&) {});
	int resizesBefore = window->resizes;
	window->Unlock();
	gptest::settle();
	EXPECT_EQ(window->resizes - resizesBefore, 1);
	gptest::MouseUp(window, origin + BPoint(40, 30));
	gptest::settle();

	std::vector<BPoint> moves;
	{
		std::lock_guard<std::mutex> hold(target->lock);
		moves = target->moves;
	}
	ASSERT_EQ(moves.size(), 3u);
	EXPECT_EQ(moves[0], BPoint(40, 20));
	EXPECT_EQ(moves[1], BPoint(-1, -1));
	EXPECT_EQ(moves[2], BPoint(40, 30));
	BRect frame = FrameOf(window);
	EXPECT_EQ(frame.Width() + 1, 330);
	EXPECT_EQ(frame.Height() + 1, 280);
}

// Views: scrolling, resizing modes and frame events, update rectangles, the transparent view
// colour, and messages passed on to the window.
#include <cmath>

#include "KitFixture.h"
#include "support/AppDefs.h"

namespace {

constexpr uint32 kRedPixel = 0xffff0000u;

TEST_F(KitTest, ScrollingMovesTheBoundsOverTheViewsSpace)
{
	auto* w = new RecordingWindow();
	auto* v = new RecordingView(BRect(10, 20, 109, 69));
	w->AddChild(v);
	EXPECT_EQ(v->Window(), w);
	EXPECT_EQ(v->ScrollBar(B_HORIZONTAL), nullptr);
	EXPECT_EQ(v->ScrollBar(B_VERTICAL), nullptr);
	v->ScrollTo(30, 5);
	v->ScrollBy(-10, 10);
	// Left top goes to (30, 5), then by (-10, 10) to (20, 15). The size stays 99 x 49, so the
	// right bottom is (119, 64), while the frame in the parent does not move.
	EXPECT_EQ(v->Bounds(), BRect(20, 15, 119, 64));
	EXPECT_EQ(v->Frame(), BRect(10, 20, 109, 69));
	// Converting takes off the scrolled origin and adds the frame's: 20 - 20 + 10 = 10 and 15 - 15
	// + 20 = 20.
	EXPECT_EQ(v->ConvertToWindow(BPoint(20, 15)), BPoint(10, 20));
	v->ScrollBy(NAN, INFINITY);  // ignored
	EXPECT_EQ(v->Bounds().LeftTop(), BPoint(20, 15));
	delete w;
}

TEST_F(KitTest, ChildrenFollowTheirResizingModes)
{
	struct Case {
		uint32 mode;
		BRect after;  // the child (20, 10, 59, 29) once the parent grew by 50 x 30
	} cases[] = {
		{B_FOLLOW_ALL_SIDES, BRect(20, 10, 109, 59)},
		{B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(20, 10, 109, 29)},
		{B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(20, 10, 59, 29)},
		{B_FOLLOW_NONE, BRect(20, 10, 59, 29)},
		{B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(70, 40, 109, 59)},
		{B_FOLLOW_H_CENTER | B_FOLLOW_TOP_BOTTOM, BRect(45, 10, 84, 59)},
	};
	// Each hex digit names the side that an edge follows, in the order top, left, bottom, right.
	// Tying the bottom edge to the top turns the third digit from 3 into 1, giving 0x1214.
	EXPECT_EQ(uint32(B_FOLLOW_ALL_SIDES), 0x1234u);
	EXPECT_EQ(uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP), 0x1214u);
	for (const Case& c : cases) {
		auto* w = new RecordingWindow(BRect(0, 0, 199, 99));
		// The parent follows all sides, so it takes on the window's whole growth and passes it to
		// the child, whose mode is the one under test.
		auto* parent = new RecordingView(BRect(0, 0, 199, 99));
		auto* child = new RecordingView(BRect(20, 10, 59, 29), c.mode);
		parent->AddChild(child);
		w->AddChild(parent);
		// Grows by 50 x 30. A right and bottom follower moves by all of it (20 + 50 = 70, 10 + 30
		// = 40); a centred one moves by half the width (20 + 25 = 45).
		w->ResizeTo(249, 129);
		EXPECT_EQ(parent->Frame(), BRect(0, 0, 249, 129));
		EXPECT_EQ(child->Frame(), c.after) << std::hex << c.mode;
		// The child starts 39 wide and 19 high. A mode that only moves it, such as right and
		// bottom, must not report a resize.
		bool sized = c.after.Width() != 39 || c.after.Height() != 19;
		ASSERT_EQ(child->resizes.size(), sized ? 1u : 0u) << std::hex << c.mode;
		if (sized) {
			EXPECT_EQ(child->resizes[0], BPoint(c.after.Width(), c.after.Height()));
		}
		delete w;
	}
}

TEST_F(KitTest, FrameResizedNeedsFrameEvents)
{
	auto* w = new RecordingWindow(BRect(0, 0, 99, 99));
	// Same as the default recording view but without B_FRAME_EVENTS, so it is resized and not
	// told.
	auto* quiet = new RecordingView(BRect(0, 0, 99, 99), B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	w->AddChild(quiet);
	w->ResizeTo(120, 120);
	EXPECT_TRUE(quiet->resizes.empty());
	delete w;
}

TEST_F(KitTest, DrawGetsTheUpdateRectangleInViewCoordinates)
{
	auto* w = new RecordingWindow(BRect(0, 0, 299, 199));
	auto* v = new RecordingView(BRect(20, 10, 279, 189));
	w->AddChild(v);
	w->Show();
	gptest::settle();
	{
		Locked hold(w);
		ASSERT_EQ(v->updates.size(), 1u);
		EXPECT_EQ(v->updates[0], v->Bounds());
		// Cleared under the same lock as the scroll, so the next update recorded can only come
		// from the scroll.
		v->updates.clear();
		v->ScrollTo(100, 50);
	}
	gptest::settle();
	{
		Locked hold(w);
		ASSERT_EQ(v->updates.size(), 1u);
		// The whole view is redrawn at its new origin: it is 259 x 179, so the right bottom is
		// (100 + 259, 50 + 179).
		EXPECT_EQ(v->updates[0], BRect(100, 50, 359, 229));
		v->updates.clear();
		// Both calls are made under one lock, so no drawing can come between them and split the
		// update in two.
		v->Invalidate(BRect(110, 60, 119, 69));
		v->Invalidate(BRect(112, 62, 115, 65));  // covered: folds into the first
	}
	gptest::settle();
	Locked hold(w);
	ASSERT_EQ(v->updates.size(), 1u);
	EXPECT_EQ(v->updates[0], BRect(110, 60, 119, 69));
	hold.Quit();
}

TEST_F(KitTest, ResizingRedrawsOnlyWhatItUncoversUnlessAskedForAll)
{
	for (bool full : {false, true}) {
		auto* w = new RecordingWindow(BRect(0, 0, 99, 99));
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | (full ? uint32(B_FULL_UPDATE_ON_RESIZE) : 0u);
		auto* v = new RecordingView(BRect(0, 0, 99, 99), B_FOLLOW_ALL_SIDES, flags);
		w->AddChild(v);
		w->Show();
		gptest::settle();
		{
			Locked hold(w);
			v->updates.clear();
			w->ResizeTo(149, 99);
		}
		gptest::settle();
		Locked hold(w);
		ASSERT_EQ(v->updates.size(), 1u);
		// The old right edge was 99, so the uncovered strip starts at 100. With
		// B_FULL_UPDATE_ON_RESIZE the update is the whole view.
		EXPECT_EQ(v->updates[0], full ? BRect(0, 0, 149, 99) : BRect(100, 0, 149, 99));
		hold.Quit();
	}
}

TEST_F(KitTest, TheTransparentViewColourErasesNothingBeforeDraw)
{
	auto* w = new RecordingWindow(BRect(0, 0, 99, 99));
	auto* v = new RecordingView(BRect(0, 0, 99, 99));
	v->fill = true;
	w->AddChild(v);
	w->Show();
	gptest::settle();
	// Proves that Draw painted red first; otherwise the later check for surviving red would mean
	// nothing.
	EXPECT_EQ(gptest::WindowPixels(w).At(50, 50), kRedPixel);
	{
		Locked hold(w);
		v->fill = false;  // Draw paints nothing now
		// With nothing erased and nothing painted, the red of the earlier drawing has to survive
		// the invalidation.
		v->SetViewColor(B_TRANSPARENT_32_BIT);
		v->Invalidate();
	}
	gptest::settle();
	EXPECT_EQ(gptest::WindowPixels(w).At(50, 50), kRedPixel);
	{
		Locked hold(w);
		// The counterpart: a solid view colour is laid down before Draw, and as Draw still paints
		// nothing, blue is what remains.
		v->SetViewColor(0, 0, 255);
		v->Invalidate();
	}
	gptest::settle();
	EXPECT_EQ(gptest::WindowPixels(w).At(50, 50), 0xff0000ffu);
	QuitWindow(w);
}

TEST_F(KitTest, MessagesAViewDoesNotHandleGoOnToItsWindow)
{
	auto* w = new RecordingWindow();
	auto* v = new RecordingView(BRect(0, 0, 10, 10));
	w->AddChild(v);
	w->Show();
	// RecordingView has no MessageReceived of its own, so the base view's handling passes the
	// unknown code on, and the window records it exactly once.
	w->PostMessage(FourCC("xyzw"), v);
	gptest::settle();
	EXPECT_EQ(w->Codes(), std::vector<uint32>{FourCC("xyzw")});
	QuitWindow(w);
}

}  // namespace

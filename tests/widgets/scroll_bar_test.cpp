// The scroll bar's state after each call, its link with the target view, and the place of the
// bars a scroll view puts around a target.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "WidgetTest.h"

using display::NamedKey;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct BarState {
	float value, min, max, proportion, smallStep, largeStep;
};

BarState StateOf(const BScrollBar& bar)
{
	BarState s;
	s.value = bar.Value();
	bar.GetRange(&s.min, &s.max);
	s.proportion = bar.Proportion();
	bar.GetSteps(&s.smallStep, &s.largeStep);
	return s;
}

void ExpectState(const BScrollBar& bar, const BarState& want, const char* step)
{
	BarState got = StateOf(bar);
	SCOPED_TRACE(step);
	EXPECT_FLOAT_EQ(got.value, want.value);
	EXPECT_FLOAT_EQ(got.min, want.min);
	EXPECT_FLOAT_EQ(got.max, want.max);
	if (std::isnan(want.proportion))
		EXPECT_TRUE(std::isnan(got.proportion));
	else
		EXPECT_EQ(got.proportion, want.proportion);
	EXPECT_FLOAT_EQ(got.smallStep, want.smallStep);
	EXPECT_FLOAT_EQ(got.largeStep, want.largeStep);
}

}  // namespace

TEST(ScrollBar, StateAfterEveryCall)
{
	BScrollBar bar(BRect(0, 0, 13, 199), "bar", nullptr, 0, 100, B_VERTICAL);
	ExpectState(bar, {0, 0, 100, 0, 1, 10}, "built");

	struct Step {
		const char* name;
		void (*call)(BScrollBar&);
		BarState after;
	};
	const Step steps[] = {
		{"value inside", [](BScrollBar& b) { b.SetValue(40); }, {40, 0, 100, 0, 1, 10}},
		{"value above", [](BScrollBar& b) { b.SetValue(150); }, {100, 0, 100, 0, 1, 10}},
		{"value below", [](BScrollBar& b) { b.SetValue(-5); }, {0, 0, 100, 0, 1, 10}},
		{"value NaN ignored", [](BScrollBar& b) { b.SetValue(30); b.SetValue(kNaN); }, {30, 0, 100, 0, 1, 10}},
		{"range pulls value up", [](BScrollBar& b) { b.SetRange(50, 80); }, {50, 50, 80, 0, 1, 10}},
		{"range pulls value down", [](BScrollBar& b) { b.SetValue(80); b.SetRange(0, 60); }, {60, 0, 60, 0, 1, 10}},
		{"range of one point", [](BScrollBar& b) { b.SetRange(0, 0); }, {0, 0, 0, 0, 1, 10}},
		{"swapped range ignored", [](BScrollBar& b) { b.SetRange(0, 60); b.SetRange(9, 1); }, {0, 0, 60, 0, 1, 10}},
		{"infinite range ignored", [](BScrollBar& b) { b.SetRange(0, kInf); }, {0, 0, 60, 0, 1, 10}},
		{"proportion share", [](BScrollBar& b) { b.SetProportion(0.25f); }, {0, 0, 60, 0.25f, 1, 10}},
		{"proportion above one", [](BScrollBar& b) { b.SetProportion(2.5f); }, {0, 0, 60, 2.5f, 1, 10}},
		{"proportion infinite", [](BScrollBar& b) { b.SetProportion(kInf); }, {0, 0, 60, kInf, 1, 10}},
		{"proportion NaN", [](BScrollBar& b) { b.SetProportion(kNaN); }, {0, 0, 60, kNaN, 1, 10}},
		{"steps", [](BScrollBar& b) { b.SetSteps(2.5f, 20); }, {0, 0, 60, kNaN, 2.5f, 20}},
		{"bad steps ignored", [](BScrollBar& b) { b.SetSteps(-1, kNaN); }, {0, 0, 60, kNaN, 2.5f, 20}},
	};
	for (const Step& step : steps) {
		step.call(bar);
		ExpectState(bar, step.after, step.name);
	}
}

TEST(ScrollBar, ValueStartsWithinRange)
{
	BScrollBar above(BRect(0, 0, 13, 99), "a", nullptr, 10, 20, B_VERTICAL);
	EXPECT_FLOAT_EQ(above.Value(), 10);
	BScrollBar below(BRect(0, 0, 99, 13), "b", nullptr, -30, -10, B_HORIZONTAL);
	EXPECT_FLOAT_EQ(below.Value(), -10);
}

class ScrollViewTest : public WidgetTest {};

// The image view's frame as the viewer window computes it: the menu bar's bottom M on top, 14
// pixels short of the window's right and bottom edges.
TEST_F(ScrollViewTest, BarsSitFlushWithTheWindowEdges)
{
	constexpr float W = 419, H = 333, M = 19;
	struct Case {
		border_style border;
		float borderSize;
	};
	for (Case c : {Case{B_FANCY_BORDER, 2}, Case{B_PLAIN_BORDER, 1}, Case{B_NO_BORDER, 0}}) {
		SCOPED_TRACE(c.borderSize);
		auto* window = new BWindow(BRect(50, 50, 50 + W, 50 + H), "geometry", B_DOCUMENT_WINDOW, 0);
		auto* target = new BView(BRect(0, M, W - 14, H - 14), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		auto* scroll = new BScrollView("scroll", target, B_FOLLOW_ALL_SIDES, B_WILL_DRAW, true, true, c.border);
		window->AddChild(scroll);

		BRect windowBounds = window->Bounds();
		BRect v = scroll->ScrollBar(B_VERTICAL)->ConvertToWindow(scroll->ScrollBar(B_VERTICAL)->Bounds());
		BRect h = scroll->ScrollBar(B_HORIZONTAL)->ConvertToWindow(scroll->ScrollBar(B_HORIZONTAL)->Bounds());
		// The target keeps its frame in the window.
		EXPECT_EQ(target->ConvertToWindow(target->Bounds()), BRect(0, M, W - 14, H - 14));
		// Bars 14 pixels thick beside the target, ending on the window's edges.
		EXPECT_EQ(v, BRect(W - 13, M, W, H - 14));
		EXPECT_EQ(h, BRect(0, H - 13, W - 14, H));
		EXPECT_TRUE(windowBounds.Contains(v));
		EXPECT_TRUE(windowBounds.Contains(h));
		// The border lies outside the target on the left and top only.
		EXPECT_EQ(scroll->Frame(), BRect(-c.borderSize, M - c.borderSize, W, H));
		EXPECT_EQ(scroll->Border(), c.border);
		// Bars of an orientation the scroll view has not asked for do not exist.
		EXPECT_EQ(target->ScrollBar(B_VERTICAL), scroll->ScrollBar(B_VERTICAL));
		EXPECT_EQ(target->ScrollBar(B_HORIZONTAL), scroll->ScrollBar(B_HORIZONTAL));
		window->Quit();
	}
}

TEST_F(ScrollViewTest, OneBarLeavesTheOtherSideBordered)
{
	auto* window = new BWindow(BRect(50, 50, 349, 249), "one bar", B_TITLED_WINDOW, 0);
	auto* target = new BView(BRect(10, 10, 109, 109), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	auto* scroll = new BScrollView("scroll", target, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0, false, true);
	window->AddChild(scroll);
	EXPECT_EQ(scroll->Frame(), BRect(8, 8, 109 + 14, 111));
	EXPECT_EQ(scroll->ScrollBar(B_HORIZONTAL), nullptr);
	EXPECT_EQ(target->ScrollBar(B_HORIZONTAL), nullptr);
	ASSERT_NE(target->ScrollBar(B_VERTICAL), nullptr);
	EXPECT_EQ(target->ScrollBar(B_VERTICAL)->Frame(), BRect(2 + 100, 2, 2 + 99 + 14, 2 + 99));
	window->Quit();
}

// A 640 x 480 picture at factor 1 in a view 400 x 300 pixels: the bars get what the viewer's
// refit computes, and their ends are the scroll offsets that show the picture's last column
// and row at the view's edge.
TEST_F(ScrollViewTest, PictureExampleScrollsToItsEdges)
{
	auto* window = new BWindow(BRect(40, 40, 40 + 413, 40 + 332), "example", B_DOCUMENT_WINDOW, 0);
	auto* target = new BView(BRect(0, 19, 399, 19 + 299), "image", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	window->AddChild(new BScrollView("scroll", target, B_FOLLOW_ALL_SIDES, B_WILL_DRAW, true, true));

	const float pictureWidth = 639, pictureHeight = 479;  // extents of 640 x 480 pixels
	BRect bounds = target->Bounds();
	ASSERT_EQ(bounds, BRect(0, 0, 399, 299));
	BScrollBar* h = target->ScrollBar(B_HORIZONTAL);
	BScrollBar* v = target->ScrollBar(B_VERTICAL);
	h->SetProportion(bounds.Width() / pictureWidth);
	h->SetRange(0, pictureWidth - bounds.Width());
	h->SetSteps(bounds.Width() * 0.125f, bounds.Width() * 0.5f);
	v->SetProportion(bounds.Height() / pictureHeight);
	v->SetRange(0, pictureHeight - bounds.Height());
	v->SetSteps(bounds.Height() * 0.125f, bounds.Height() * 0.5f);

	ExpectState(*h, {0, 0, 240, 399.0f / 639.0f, 49.875f, 199.5f}, "horizontal");
	EXPECT_NEAR(h->Proportion(), 0.6244, 1e-4);
	ExpectState(*v, {0, 0, 180, 299.0f / 479.0f, 37.375f, 149.5f}, "vertical");

	h->SetValue(1000);
	v->SetValue(1000);
	EXPECT_EQ(target->Bounds(), BRect(240, 180, 639, 479));
	window->Quit();
}

TEST_F(ScrollViewTest, ValueAndTargetFollowEachOther)
{
	auto* window = new BWindow(BRect(40, 40, 339, 239), "follow", B_TITLED_WINDOW, 0);
	auto* target = new BView(BRect(0, 0, 199, 149), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	window->AddChild(new BScrollView("scroll", target, B_FOLLOW_ALL_SIDES, 0, true, true));
	BScrollBar* h = target->ScrollBar(B_HORIZONTAL);
	BScrollBar* v = target->ScrollBar(B_VERTICAL);
	h->SetRange(0, 300);
	v->SetRange(0, 100);

	h->SetValue(120);  // the bar scrolls the target along its own axis only
	EXPECT_EQ(target->Bounds().LeftTop(), BPoint(120, 0));
	target->ScrollBy(-20, 30);  // the target's scrolling moves both bars
	EXPECT_FLOAT_EQ(h->Value(), 100);
	EXPECT_FLOAT_EQ(v->Value(), 30);
	target->ScrollTo(BPoint(500, -40));  // kept within the bars' ranges, in step with them
	EXPECT_FLOAT_EQ(h->Value(), 300);
	EXPECT_FLOAT_EQ(v->Value(), 0);
	EXPECT_EQ(target->Bounds().LeftTop(), BPoint(300, 0));
	v->SetValue(80);
	v->SetRange(0, 50);  // a narrower range pulls the value, and the target, back
	EXPECT_FLOAT_EQ(v->Value(), 50);
	EXPECT_EQ(target->Bounds().LeftTop(), BPoint(300, 50));
	window->Quit();
}

TEST_F(ScrollViewTest, BarForgetsADeletedTarget)
{
	auto* window = new BWindow(BRect(40, 40, 339, 239), "unlink", B_TITLED_WINDOW, 0);
	auto* target = new BView(BRect(0, 0, 199, 149), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	auto* scroll = new BScrollView("scroll", target, B_FOLLOW_ALL_SIDES, 0, true, true);
	window->AddChild(scroll);
	BScrollBar* v = scroll->ScrollBar(B_VERTICAL);
	v->SetRange(0, 100);
	ASSERT_TRUE(scroll->RemoveChild(target));
	delete target;
	EXPECT_EQ(v->Target(), nullptr);
	v->SetValue(50);  // nothing left to scroll; the bar still keeps its value
	EXPECT_FLOAT_EQ(v->Value(), 50);
	window->Quit();
}

// The mouse works the bar: arrows step by the small step, the track by the large step, and the
// thumb follows a drag. Keys keep going to the window all the while.
TEST_F(ScrollViewTest, MouseWorksTheBar)
{
	auto* window = new RecordingWindow(BRect(60, 60, 359, 259), "mouse", B_TITLED_WINDOW);
	auto* target = new BView(BRect(0, 0, 285, 185), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	WithLock(window, [&] {
		window->AddChild(new BScrollView("scroll", target, B_FOLLOW_ALL_SIDES, 0, true, true, B_NO_BORDER));
		BScrollBar* v = target->ScrollBar(B_VERTICAL);
		v->SetRange(0, 1000);
		v->SetProportion(0.25f);
		v->SetSteps(10, 100);
		return 0;
	});
	window->Show();
	gptest::settle();
	BScrollBar* v = target->ScrollBar(B_VERTICAL);
	BRect bar = WithLock(window, [&] { return v->Bounds(); });  // 14 wide, 186 high
	auto value = [&] { return WithLock(window, [&] { return v->Value(); }); };

	ClickInView(window, v, BPoint(7, bar.bottom - 3));  // the lower arrow
	gptest::settle();
	EXPECT_FLOAT_EQ(value(), 10);
	ClickInView(window, v, BPoint(7, bar.bottom - 20));  // the track below the thumb
	gptest::settle();
	EXPECT_FLOAT_EQ(value(), 110);
	ClickInView(window, v, BPoint(7, 3));  // the upper arrow
	gptest::settle();
	EXPECT_FLOAT_EQ(value(), 100);
	ClickInView(window, v, BPoint(7, 16));  // the track above the thumb
	gptest::settle();
	EXPECT_FLOAT_EQ(value(), 0);

	// The track is 186 - 28 = 158 pixels, the thumb a quarter of it (39): dragging it by 60
	// pixels of its 119 of travel moves the value about half its range.
	DragInView(window, v, BPoint(7, 20), BPoint(7, 80));
	gptest::settle();
	EXPECT_NEAR(value(), 1000.0f * 60 / 119, 1000.0f / 119);
	EXPECT_FLOAT_EQ(WithLock(window, [&] { return target->Bounds().top; }), value());
	// Both bars, the vertical one's thumb in the middle of its track, and the corner between.
	EXPECT_TRUE(gptest::MatchesGolden(gptest::WindowPixels(window), "widgets", "scroll-bars"));

	EXPECT_EQ(WithLock(window, [&] { return window->CurrentFocus(); }), nullptr);
	gptest::PressKey(window, NamedKey::kDown);
	gptest::settle();
	EXPECT_EQ(window->Count(B_KEY_DOWN), 1);
	Quit(window);
}

// A thumb for a share below one fills that share of the track; a proportion above one or an
// infinite one fills the whole track.
TEST_F(ScrollViewTest, ThumbShowsTheProportion)
{
	auto* window = new RecordingWindow(BRect(60, 60, 359, 259), "thumb", B_TITLED_WINDOW);
	auto* target = new BView(BRect(0, 0, 285, 185), "target", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	WithLock(window, [&] {
		window->AddChild(new BScrollView("scroll", target, B_FOLLOW_ALL_SIDES, 0, true, true, B_NO_BORDER));
		return 0;
	});
	window->Show();
	BScrollBar* v = target->ScrollBar(B_VERTICAL);
	// Near the lower end of the track: inside a full thumb, outside a quarter thumb at value 0.
	BPoint probe = WithLock(window, [&] { return v->ConvertToWindow(BPoint(7, v->Bounds().bottom - 20)); });
	struct Case {
		float proportion;
		bool thumbAtProbe;
	};
	for (Case c : {Case{0.25f, false}, Case{2.0f, true}, Case{kInf, true}, Case{kNaN, true}}) {
		SCOPED_TRACE(c.proportion);
		WithLock(window, [&] {
			v->SetRange(0, 100);
			v->SetProportion(c.proportion);
			return 0;
		});
		gptest::settle();
		EXPECT_EQ(PixelAt(window, probe) == ThumbColor(), c.thumbAtProbe);
	}
	Quit(window);
}

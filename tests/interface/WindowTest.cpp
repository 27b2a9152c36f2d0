// Windows on the headless screen: frames and sizes in pixels, limits, zooming, placement,
// titles, the close box and dropped files.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "interface/Screen.h"
#include "KitFixture.h"
#include "support/AppDefs.h"
#include "testing/TempFolder.h"

namespace {

TEST_F(KitTest, FrameIsTheContentAreaAndSizesRoundToWholePixels)
{
	auto* w = new RecordingWindow(BRect(100, 100, 300, 300));
	EXPECT_EQ(w->Frame(), BRect(100, 100, 300, 300));
	EXPECT_EQ(w->Bounds(), BRect(0, 0, 200, 200));
	w->Show();
	struct Case {
		float width, height;
		BRect bounds;
	} cases[] = {
		{652, 511, BRect(0, 0, 652, 511)},
		{333.5f, 272.5f, BRect(0, 0, 334, 273)},
		{959.83f, 742, BRect(0, 0, 960, 742)},
		{0, 0, BRect(0, 0, 0, 0)},
	};
	for (const Case& c : cases) {
		{
			Locked hold(w);
			w->ResizeTo(c.width, c.height);
			EXPECT_EQ(w->Bounds(), c.bounds) << c.width << " x " << c.height;
			EXPECT_EQ(w->Frame(), c.bounds.OffsetByCopy(100, 100));
		}
		gptest::settle();
		gptest::ScreenWindow on = gptest::WindowOnScreen(w);
		EXPECT_EQ(on.frame, c.bounds.OffsetByCopy(100, 100)) << c.width << " x " << c.height;
		EXPECT_EQ(gptest::WindowPixels(w).width, int32(c.bounds.right) + 1);
	}
	QuitWindow(w);
}

TEST_F(KitTest, SizeLimitsAreKeptExactlyAndBoundEveryResize)
{
	auto* w = new RecordingWindow();
	w->SetSizeLimits(10, 2013, 10, 1533);  // larger than the screen: kept as set
	w->SetZoomLimits(2013, 1533.5f);
	w->Show();
	gptest::Limits l = gptest::WindowLimits(w);
	EXPECT_EQ(l.minWidth, 10);
	EXPECT_EQ(l.maxWidth, 2013);
	EXPECT_EQ(l.maxHeight, 1533);
	EXPECT_EQ(l.zoomWidth, 2013);
	EXPECT_EQ(l.zoomHeight, 1533.5f);
	{
		Locked hold(w);
		w->SetSizeLimits(10, 653, 10, 512);
		w->ResizeTo(653, 512);  // the same values, as a fitting sets them: not cut
		EXPECT_EQ(w->Bounds(), BRect(0, 0, 653, 512));
		w->ResizeTo(5000, 2);
		EXPECT_EQ(w->Bounds(), BRect(0, 0, 653, 10));
	}
	// The user's resizing, with no window manager to enforce the limits, is cut by the kit.
	gptest::UserResize(w, 900, 4);
	gptest::settle();
	{
		Locked hold(w);
		EXPECT_EQ(w->Bounds(), BRect(0, 0, 653, 10));
	}
	EXPECT_EQ(gptest::WindowOnScreen(w).frame.Width(), 653);
	gptest::UserResize(w, 300, 200);
	gptest::settle();
	{
		Locked hold(w);
		EXPECT_EQ(w->Bounds(), BRect(0, 0, 299, 199));
	}
	QuitWindow(w);
}

TEST_F(KitTest, BadSizesAndPlacesAreClampedToSomethingDrawable)
{
	auto* w = new RecordingWindow(BRect(NAN, INFINITY, -5, NAN));
	EXPECT_TRUE(std::isfinite(w->Frame().left) && std::isfinite(w->Frame().top));
	w->Show();
	struct Case {
		float width, height;
		BRect bounds;
	} sizes[] = {
		{NAN, NAN, BRect(0, 0, 0, 0)},
		{-40, -1, BRect(0, 0, 0, 0)},
		{INFINITY, 20, BRect(0, 0, BWindow::kMaxExtent, 20)},
		{1e9f, -INFINITY, BRect(0, 0, BWindow::kMaxExtent, 0)},
		{120, 80, BRect(0, 0, 120, 80)},
	};
	for (const Case& c : sizes) {
		Locked hold(w);
		w->ResizeTo(c.width, c.height);
		EXPECT_EQ(w->Bounds(), c.bounds) << c.width << " x " << c.height;
	}
	{
		Locked hold(w);
		w->MoveTo(40, 50);
		w->MoveTo(NAN, INFINITY);  // no place: stays
		EXPECT_EQ(w->Frame().LeftTop(), BPoint(40, 50));
		w->MoveTo(-5000, 90000);   // wholly off the screen: its top left comes back
		BRect f = w->Frame();
		EXPECT_TRUE(BScreen(w).Frame().Contains(f.LeftTop())) << f.left << ", " << f.top;
		w->MoveTo(-60, 10);        // partly on the screen: left where it was put
		EXPECT_EQ(w->Frame().LeftTop(), BPoint(-60, 10));
	}
	gptest::settle();
	EXPECT_EQ(gptest::WindowOnScreen(w).frame.LeftTop(), BPoint(-60, 10));
	QuitWindow(w);
}

TEST_F(KitTest, ZoomMovesAndResizesAndTheZoomControlToggles)
{
	auto* w = new RecordingWindow();
	// One step: the place is judged at the size the window is about to have, so a corner off
	// the top left stays where the larger window still reaches the screen.
	w->ResizeTo(100, 100);
	w->Zoom(BPoint(-300, -200), 400, 300);
	EXPECT_EQ(w->Frame(), BRect(-300, -200, 100, 100));
	w->Zoom(BPoint(50, 60), 400, 300);
	EXPECT_EQ(w->Frame(), BRect(50, 60, 450, 360));
	w->SetZoomLimits(2000, 500);  // the screen bounds the width
	w->Show();
	gptest::settle();
	w->PostMessage(B_ZOOM);
	gptest::settle();
	{
		Locked hold(w);
		EXPECT_EQ(w->Bounds(), BRect(0, 0, 1023, 500));
	}
	w->PostMessage(B_ZOOM);
	gptest::settle();
	{
		Locked hold(w);
		EXPECT_EQ(w->Frame(), BRect(50, 60, 450, 360));
	}
	QuitWindow(w);
}

TEST_F(KitTest, ScreensAndTitlesAreWhatTheScreenShows)
{
	EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));
	gptest::SetScreenSize(1920, 1080);
	auto* w = new RecordingWindow(BRect(10, 10, 100, 100), "first");
	EXPECT_EQ(BScreen(w).Frame(), BRect(0, 0, 1919, 1079));
	EXPECT_FALSE(gptest::WindowOnScreen(w).visible);  // built hidden
	w->Show();
	{
		Locked hold(w);
		w->SetTitle("Blåbærgrød.jpg");
	}
	gptest::settle();
	gptest::ScreenWindow on = gptest::WindowOnScreen(w);
	EXPECT_TRUE(on.visible);
	EXPECT_EQ(on.title, "Blåbærgrød.jpg");
	{
		Locked hold(w);
		w->Hide();
	}
	gptest::settle();
	EXPECT_FALSE(gptest::WindowOnScreen(w).visible);
	QuitWindow(w);
}

class ClosingWindow : public RecordingWindow {
public:
	ClosingWindow(bool* asked, bool* gone) : fAsked(asked), fGone(gone) {}
	~ClosingWindow() override { *fGone = true; }
	bool QuitRequested() override
	{
		*fAsked = true;
		return agree;
	}
	bool agree = false;

private:
	bool* fAsked;
	bool* fGone;
};

TEST_F(KitTest, TheCloseBoxAsksTheWindowAndItClosesWhenItAgrees)
{
	bool asked = false, gone = false;
	auto* w = new ClosingWindow(&asked, &gone);
	w->Show();
	gptest::PressCloseBox(w);
	gptest::settle();
	EXPECT_TRUE(asked);
	ASSERT_FALSE(gone);  // it refused
	{
		Locked hold(w);
		w->agree = true;
	}
	gptest::PressCloseBox(w);
	gptest::settle();
	EXPECT_TRUE(gone);
}

TEST_F(KitTest, DroppedFilesArriveAsSimpleDataWithRefs)
{
	gptest::TempFolder dir("drop");
	ASSERT_TRUE(dir.WriteFile("drop-a.png", "x") && dir.WriteFile("drop-b.png", "y"));
	std::string a = dir / "drop-a.png", b = dir / "drop-b.png";
	auto* w = new RecordingWindow();
	w->Show();
	gptest::DropPaths(w, {a, b});
	gptest::settle();
	std::vector<BMessage> got = w->Messages();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].what, B_SIMPLE_DATA);
	type_code type = 0;
	int32 count = 0;
	ASSERT_EQ(got[0].GetInfo("refs", &type, &count), B_OK);
	EXPECT_EQ(type, B_REF_TYPE);
	EXPECT_EQ(count, 2);
	entry_ref ref;
	ASSERT_EQ(got[0].FindRef("refs", 1, &ref), B_OK);
	EXPECT_EQ(ref.name, "drop-b.png");
	QuitWindow(w);
}

}  // namespace

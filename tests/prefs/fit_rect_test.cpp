/*
 * Checks how a window's frame is shifted so that its border and tab fit on the screen too. The
 * first tests pass a fixed screen rectangle to FitRectInFrame, while the last lets FitRectOnScreen
 * ask the display, which must not be running beforehand and is stopped at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "display/Display.h"
#include "interface/Screen.h"
#include "prefs/screen/FitRectOnScreen.h"
#include "testing/Testing.h"

namespace {

// Edges are inclusive, so this is a screen of 1024 by 768 pixels.
const BRect kScreen(0, 0, 1023, 767);

}  // namespace

TEST(FitRectOnScreen, MovesOnlyAsFarAsTheWindowNeeds)
{
	struct Case {
		const char* name;
		window_look look;
		BRect frame;
		BRect expected;
	};
	// The size never changes, only the place. A titled window keeps 5 pixels free at the right, so
	// a right edge of 1100 moves by 82 to 1018 and the left from 900 to 818. A window too large
	// for both edges keeps its top or left side visible and overhangs at the other.
	const Case cases[] = {
		{"inside stays", B_TITLED_WINDOW_LOOK, BRect(100, 100, 300, 300), BRect(100, 100, 300, 300)},
		{"tab above the top", B_TITLED_WINDOW_LOOK, BRect(100, 10, 300, 200), BRect(100, 24, 300, 214)},
		{"past the right", B_TITLED_WINDOW_LOOK, BRect(900, 300, 1100, 500), BRect(818, 300, 1018, 500)},
		{"taller than the screen", B_TITLED_WINDOW_LOOK, BRect(100, 100, 300, 900), BRect(100, 24, 300, 824)},
		{"wider than the screen", B_DOCUMENT_WINDOW_LOOK, BRect(-50, 100, 1500, 200), BRect(5, 100, 1555, 200)},
		{"borderless at the screen's size", B_NO_BORDER_WINDOW_LOOK, kScreen, kScreen},
		{"modal at the corner", B_MODAL_WINDOW_LOOK, BRect(0, 0, 50, 50), BRect(5, 5, 55, 55)},
		{"bordered at the bottom right", B_BORDERED_WINDOW_LOOK, BRect(1000, 700, 1023, 767), BRect(999, 699, 1022, 766)},
		{"floating at the top", B_FLOATING_WINDOW_LOOK, BRect(10, 0, 100, 50), BRect(10, 18, 100, 68)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BRect frame = c.frame;
		FitRectInFrame(&frame, c.look, kScreen);
		EXPECT_EQ(frame, c.expected);
	}
}

TEST(FitRectOnScreen, NaNCoordinateSkipsItsTests)
{
	// Comparisons with NaN are false, so the top causes no move, yet the right edge is still
	// fitted.
	BRect frame(900, NAN, 1100, 500);
	FitRectInFrame(&frame, B_TITLED_WINDOW_LOOK, kScreen);
	EXPECT_TRUE(std::isnan(frame.top));
	EXPECT_EQ(frame.left, 818);
	EXPECT_EQ(frame.bottom, 500);
}

// Asked before any display runs, the screen comes from the display the query starts, never from
// a stand-in of a fixed size.
TEST(FitRectOnScreen, AsksTheDisplayEvenBeforeOneRuns)
{
	ASSERT_EQ(display::Display::Get(), nullptr) << "this case needs a process without a display";
	BRect frame(100, 10, 300, 200);
	FitRectOnScreen(&frame, B_TITLED_WINDOW_LOOK);
	ASSERT_NE(display::Display::Get(), nullptr);
	EXPECT_TRUE(BScreen(B_MAIN_SCREEN_ID).IsValid());
	EXPECT_EQ(frame, BRect(100, 24, 300, 214));

	// The frame follows the display's screen, whatever its size.
	gptest::SetScreenSize(640, 480);
	BRect wide(500, 300, 700, 400);
	FitRectOnScreen(&wide, B_TITLED_WINDOW_LOOK);
	// The right limit is now 639 - 5 = 634, so the frame moves left by 66.
	EXPECT_EQ(wide, BRect(434, 300, 634, 400));
	display::Display::Stop();
}

// The picture view in a window of its own: scroll bars matched to the scaled picture, sizes,
// the picture switch, and the key table.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "defs/SlideDefs.h"
#include "graphics/Bitmap.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "interface/ScrollView.h"
#include "interface/Window.h"
#include "RecordingApp.h"
#include "StreamCapture.h"
#include "support/AppDefs.h"
#include "view/BilledeView.h"
#include "ViewerTest.h"
#include "testing/Testing.h"

namespace {

// BRect's edges are inclusive, so 640 pixels make an extent of 639; the expected values in the
// tests are worked out from such extents.
BBitmap* MakeBitmap(int width, int height)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	memset(bitmap->Bits(), 0x40, bitmap->Length());
	return bitmap;
}

// A window that keeps the codes posted to it.
class HostWindow : public BWindow {
public:
	HostWindow() : BWindow(BRect(10, 10, 700, 600), "host", B_DOCUMENT_WINDOW, 0) {}
	// Runs in the window's own thread with the window locked, so a test must hold that lock to
	// read or clear the list.
	void MessageReceived(BMessage* message) override
	{
		received.push_back(message->what);
		BWindow::MessageReceived(message);
	}
	std::vector<uint32> received;  // read with the window locked
};

struct BarState {
	float proportion, min, max, smallStep, largeStep;
};

// The window must be locked, and the bar must not be null: the caller checks that first.
BarState StateOf(BScrollBar* bar)
{
	BarState state{};
	state.proportion = bar->Proportion();
	bar->GetRange(&state.min, &state.max);
	bar->GetSteps(&state.smallStep, &state.largeStep);
	return state;
}

class ViewTest : public ViewerTest {
protected:
	void SetUp() override
	{
		ViewerTest::SetUp();
		fApp = RecordingApp::Start();
	}
	void TearDown() override
	{
		// The lock fails for a window that has already gone. Quit needs the lock and deletes the
		// window with the views in it, and it comes before the application is stopped because a
		// window cannot do without its application.
		if (fWindow != nullptr && BLooper::LockLooper(fWindow))
			fWindow->Quit();
		RecordingApp::Stop(fApp);
		ViewerTest::TearDown();
	}
	// A view of `viewWidth` by `viewHeight` pixels inside a scroll view with both bars.
	QELBilledeView* Open(BBitmap* bitmap, float factor, int viewWidth, int viewHeight)
	{
		// Call this once per test: a second call would replace the pointer, and TearDown would
		// quit only the last window.
		fWindow = new HostWindow();
		fView = new QELBilledeView(BRect(0, 0, viewWidth - 1, viewHeight - 1), factor, bitmap);
		fWindow->AddChild(new BScrollView("ImageScroll", fView, B_FOLLOW_ALL_SIDES, B_WILL_DRAW,
			true, true, B_FANCY_BORDER));
		fWindow->Show();
		gptest::settle();
		return fView;
	}
	// Valid only after Open, and used with the window locked.
	BScrollBar* Bar(orientation direction) { return fView->ScrollBar(direction); }

	RecordingApp* fApp = nullptr;
	HostWindow* fWindow = nullptr;
	QELBilledeView* fView = nullptr;
};

struct BarCase {
	const char* name;
	int bitmapWidth, bitmapHeight;  // 0: no bitmap
	float factor;
	int viewWidth, viewHeight;
	BarState horizontal, vertical;
};

const float kInf = std::numeric_limits<float>::infinity();

// Expected values follow from extents, view over picture. For 640 pixels in a view of 400 the
// proportion is 399 / 639, the range ends at 639 - 399 = 240, and the steps are an eighth and a
// half of the view's extent: 49.875 and 199.5. A factor scales the extent, not the pixel count, so
// doubling gives 1278 and a range up to 879. Where the picture is smaller than the view, the range
// ends at 0 instead of going negative.
const BarCase kBarCases[] = {
	{"LargerThanTheView", 640, 480, 1.0f, 400, 300, {399.0f / 639, 0, 240, 49.875f, 199.5f},
		{299.0f / 479, 0, 180, 37.375f, 149.5f}},
	// Narrower and lower than the view: no range, a proportion above 1.
	{"SmallerThanTheView", 100, 50, 1.0f, 400, 300, {399.0f / 99, 0, 0, 49.875f, 199.5f},
		{299.0f / 49, 0, 0, 37.375f, 149.5f}},
	// One pixel wide: a scaled width of 0 and an infinite proportion.
	{"OnePixelWide", 1, 1000, 1.0f, 400, 300, {kInf, 0, 0, 49.875f, 199.5f},
		{299.0f / 999, 0, 700, 37.375f, 149.5f}},
	{"Doubled", 640, 480, 2.0f, 400, 300, {399.0f / 1278, 0, 879, 49.875f, 199.5f},
		{299.0f / 958, 0, 659, 37.375f, 149.5f}},
	// No bitmap: fitted to a picture of 1 by 1.
	{"NoBitmap", 0, 0, 1.0f, 400, 300, {399.0f, 0, 0, 49.875f, 199.5f},
		{299.0f, 0, 0, 37.375f, 149.5f}},
};

class BarTest : public ViewTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarTest, ScrollBarsMatchTheScaledPicture)
{
	const BarCase& c = GetParam();
	BBitmap* bitmap = c.bitmapWidth > 0 ? MakeBitmap(c.bitmapWidth, c.bitmapHeight) : nullptr;
	// Catching starts before Open because the view writes its message while it is being built.
	// Take comes before the checks, so their output is not caught as well.
	StreamCapture errors(2);
	Open(bitmap, c.factor, c.viewWidth, c.viewHeight);
	std::string written = errors.Take();
	ASSERT_TRUE(fWindow->Lock());
	for (auto [bar, want] : {std::pair{Bar(B_HORIZONTAL), c.horizontal}, std::pair{Bar(B_VERTICAL), c.vertical}}) {
		ASSERT_NE(bar, nullptr);
		BarState got = StateOf(bar);
		// The proportion is a rounded quotient and gets a tolerance, under which infinity still
		// equals infinity. The ranges and steps are exact in a float, so they are compared
		// exactly.
		EXPECT_FLOAT_EQ(got.proportion, want.proportion) << c.name;
		EXPECT_EQ(got.min, want.min) << c.name;
		EXPECT_EQ(got.max, want.max) << c.name;
		EXPECT_EQ(got.smallStep, want.smallStep) << c.name;
		EXPECT_EQ(got.largeStep, want.largeStep) << c.name;
	}
	fWindow->Unlock();
	// Without a bitmap every refit says so: once when built, once when attached.
	EXPECT_EQ(written, bitmap == nullptr ? "Image is null\nImage is null\n" : "");
}

// The case's name becomes part of the test's name, so a new row needs a unique one made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Viewer, BarTest, ::testing::ValuesIn(kBarCases),
	[](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

// The factor applies to the extent and the fraction is dropped: 640 pixels at 0.5 give 639 * 0.5 =
// 319.5, so 319, while 641 pixels give exactly 320.
TEST_F(ViewTest, ScaledSizesRoundDown)
{
	struct Case {
		int width;
		float factor;
		float scaled;
	} cases[] = {{640, 0.5f, 319}, {641, 0.5f, 320}, {640, 1.0f, 639}, {3, 0.0f, 0}};
	Open(MakeBitmap(10, 10), 1.0f, 100, 100);
	for (const Case& c : cases) {
		ASSERT_TRUE(fWindow->Lock());
		fView->FlipPicture(MakeBitmap(c.width, 8), c.factor);
		// No case expects -1, so a size that was not written shows up as a failure.
		float width = -1, height = -1;
		fView->GetScaledImageSize(&width, &height);
		EXPECT_EQ(width, c.scaled) << c.width << " at " << c.factor;
		fView->GetImageSize(&width, nullptr);
		EXPECT_EQ(width, c.width - 1);
		// Only the pointers given are written.
		height = -1;
		fView->GetImageSize(nullptr, &height);
		EXPECT_EQ(height, 7);
		fWindow->Unlock();
	}
}

// Without a window the view can neither measure nor take a picture.
TEST_F(ViewTest, ViewOutsideAWindowReportsNothingAndKeepsItsPicture)
{
	StreamCapture errors(2);
	QELBilledeView view(BRect(0, 0, 99, 99), 1.0f, MakeBitmap(20, 10));
	// Starting from -1 proves that the view writes zeros here and does not just leave the
	// variables alone.
	float width = -1, height = -1;
	view.GetImageSize(&width, &height);
	EXPECT_EQ(width, 0);
	EXPECT_EQ(height, 0);
	const BBitmap* held = view.Bitmap();
	BBitmap* offered = MakeBitmap(5, 5);
	// The factor differs from the view's own, so a call that refused the picture but took the
	// scale would be noticed.
	view.FlipPicture(offered, 2.0f);
	EXPECT_EQ(view.Bitmap(), held);
	EXPECT_EQ(view.Scale(), 1.0f);
	delete offered;  // still the caller's
	EXPECT_EQ(errors.Take(), "");
}

// In a view of 200 pixels, 1000 pixels give a range up to 999 - 199 = 800 and 400 pixels one up to
// 200. The horizontal 500 therefore has to shrink, while the vertical 300 still fits its unchanged
// range.
TEST_F(ViewTest, SwitchToASmallerPictureKeepsTheOffsetWithinTheNewRange)
{
	Open(MakeBitmap(1000, 1000), 1.0f, 200, 200);
	ASSERT_TRUE(fWindow->Lock());
	Bar(B_HORIZONTAL)->SetValue(500);
	Bar(B_VERTICAL)->SetValue(300);
	fView->FlipPicture(MakeBitmap(400, 1000), 1.0f);
	EXPECT_EQ(Bar(B_HORIZONTAL)->Value(), 200);  // pulled into 0 to 200
	EXPECT_EQ(Bar(B_VERTICAL)->Value(), 300);    // not back to the origin
	EXPECT_EQ(fView->Bounds().top, 300);
	fWindow->Unlock();
}

struct ArrowCase {
	const char* name;
	int bitmapWidth, bitmapHeight;
	uint8 key;
	float before, after;  // the bar's value
};

// The view is 200 by 200 pixels; a 400-pixel picture gives a range of 0 to 200.
const ArrowCase kArrowCases[] = {
	{"LeftAtTheThreshold", 400, 400, B_LEFT_ARROW, 10, 0},
	{"LeftAboveTheThreshold", 400, 400, B_LEFT_ARROW, 11, 1},
	{"RightOneStepShort", 400, 400, B_RIGHT_ARROW, 189, 199},
	{"RightLandingOnTheEnd", 400, 400, B_RIGHT_ARROW, 190, 200},
	{"UpAtTheThreshold", 400, 400, B_UP_ARROW, 10, 0},
	{"UpAboveTheThreshold", 400, 400, B_UP_ARROW, 50, 40},
	{"DownLandingOnTheEnd", 400, 400, B_DOWN_ARROW, 195, 200},
	{"DownInTheMiddle", 400, 400, B_DOWN_ARROW, 100, 110},
	{"RightOnANarrowPicture", 100, 100, B_RIGHT_ARROW, 0, 0},
	{"LeftOnANarrowPicture", 100, 100, B_LEFT_ARROW, 0, 0},
	{"DownOnALowPicture", 100, 100, B_DOWN_ARROW, 0, 0},
};

class ArrowTest : public ViewTest, public ::testing::WithParamInterface<ArrowCase> {};

// A step of ten stops at the ends of the range: left from 11 gives 1 and from 10 gives 0, and down
// from 195 gives 200, not 205. A picture smaller than the view has a range of 0 to 0, so its bar
// stays put.
TEST_P(ArrowTest, StepsByTenAndLandsOnTheEnds)
{
	const ArrowCase& c = GetParam();
	Open(MakeBitmap(c.bitmapWidth, c.bitmapHeight), 1.0f, 200, 200);
	bool horizontal = c.key == B_LEFT_ARROW || c.key == B_RIGHT_ARROW;
	ASSERT_TRUE(fWindow->Lock());
	BScrollBar* bar = Bar(horizontal ? B_HORIZONTAL : B_VERTICAL);
	bar->SetValue(c.before);
	char bytes[2] = {char(c.key), 0};
	fView->KeyDown(bytes, 1);
	EXPECT_EQ(bar->Value(), c.after) << c.name;
	// The bar's value alone would not show whether the picture really scrolled, so the view's
	// origin is compared too.
	BRect bounds = fView->Bounds();
	EXPECT_EQ(horizontal ? bounds.left : bounds.top, c.after) << "the view follows its bar";
	fWindow->Unlock();
}

INSTANTIATE_TEST_SUITE_P(Viewer, ArrowTest, ::testing::ValuesIn(kArrowCases),
	[](const ::testing::TestParamInfo<ArrowCase>& info) { return std::string(info.param.name); });

// Every command key posts exactly one message to its receiver; other keys post nothing.
TEST_F(ViewTest, CommandKeysPostOneMessageEach)
{
	// A 0 in either column means that no message may arrive there.
	struct Case {
		std::string bytes;
		uint32 toApplication;
		uint32 toWindow;
	} cases[] = {
		{std::string(1, char(B_HOME)), kShowFirst, 0},
		{std::string(1, char(B_END)), kShowLast, 0},
		{std::string(1, char(B_PAGE_UP)), kShowPrev, 0},
		{std::string(1, char(B_PAGE_DOWN)), kShowNext, 0},
		{std::string(1, char(B_DELETE)), kDeleteEntry, 0},
		{"*", 0, kScaleNormal},
		{"+", 0, kScaleLarger},
		{"-", 0, kScaleSmaller},
		{"=", 0, 0},
		{"a", 0, 0},
		{"\xc3\xa9", 0, 0},  // a multi-byte character
		{"+x", 0, kScaleLarger},  // only the first byte counts
	};
	Open(MakeBitmap(64, 64), 1.0f, 100, 100);
	for (const Case& c : cases) {
		// Empties the application's record, so that the count below belongs to this key alone.
		fApp->Take();
		ASSERT_TRUE(fWindow->Lock());
		fWindow->received.clear();
		fView->KeyDown(c.bytes.c_str(), int32(c.bytes.size()));
		// The window's thread needs this lock to handle what was posted; settling with it held
		// would keep the message from arriving.
		fWindow->Unlock();
		gptest::settle();
		std::vector<BMessage> posted = fApp->Take();
		// This has to be an ASSERT: the next check reads the first element, which an empty list
		// does not have.
		ASSERT_EQ(posted.size(), c.toApplication != 0 ? 1u : 0u) << c.bytes;
		if (c.toApplication != 0) {
			EXPECT_EQ(posted[0].what, c.toApplication);
		}
		ASSERT_TRUE(fWindow->Lock());
		// Copied under the lock, so that the checks can run after it is released.
		std::vector<uint32> toWindow = fWindow->received;
		fWindow->Unlock();
		ASSERT_EQ(toWindow.size(), c.toWindow != 0 ? 1u : 0u) << c.bytes;
		if (c.toWindow != 0) {
			EXPECT_EQ(toWindow[0], c.toWindow);
		}
	}
}

}  // namespace

// The viewer window on a 1024 x 768 screen: fitting to picture and screen under the three
// modes, the factor steps, the menus, and the settings it takes and reports. The menu bar's
// height M is measured, as the window itself measures it.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/Bitmap.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "RecordingApp.h"
#include "support/AppDefs.h"
#include "testing/Testing.h"
#include "view/BilledeView.h"
#include "ViewerTest.h"
#include "window/SlideWin.h"

namespace {

constexpr float kScreenWidth = 1023;  // extents of the 1024 x 768 virtual screen
constexpr float kScreenHeight = 767;

BBitmap* MakeBitmap(int width, int height)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	memset(bitmap->Bits(), 0x80, bitmap->Length());
	return bitmap;
}

// Four quadrants of known colours, so one wrong pixel shows as one fault.
BBitmap* MakeQuadrants(int width, int height)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int y = 0; y < height; y++) {
		uint32* row = reinterpret_cast<uint32*>(static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow());
		for (int x = 0; x < width; x++) {
			bool right = x >= width / 2, bottom = y >= height / 2;
			row[x] = !bottom ? (right ? 0xff00ff00 : 0xffff0000) : (right ? 0xffffffff : 0xff0000ff);
		}
	}
	return bitmap;
}

setting_struct Settings(int32 mode, float factor = 1.0f, bool popPanel = true)
{
	setting_struct settings;
	settings.scale_mode = mode;
	settings.scale_value = factor;
	settings.pop_panel = popPanel;
	return settings;
}

// What a fitting leaves behind.
struct Fit {
	float factor = 0;
	float maxWidth = 0, maxHeight = 0;  // size limits
	float zoomWidth = 0, zoomHeight = 0;
	BRect bounds;
	BRect frame;
	float menuBar = 0;  // M
};

class WindowTest : public ViewerTest {
protected:
	void SetUp() override
	{
		ViewerTest::SetUp();
		fApp = RecordingApp::Start();
	}
	void TearDown() override
	{
		for (SlideWin* window : fWindows) {
			if (BLooper::LockLooper(window))  // some tests close their window
				window->Quit();
		}
		RecordingApp::Stop(fApp);
		ViewerTest::TearDown();
	}
	SlideWin* Open(const setting_struct& settings, int width, int height)
	{
		return Open(settings, MakeBitmap(width, height));
	}
	SlideWin* Open(const setting_struct& settings, BBitmap* bitmap)
	{
		SlideWin* window = new SlideWin(settings, bitmap, "picture.png");
		window->Show();
		fWindows.push_back(window);
		gptest::settle();
		fApp->Take();  // what the window said while it opened
		return window;
	}
	static void Send(SlideWin* window, uint32 command, int times = 1)
	{
		for (int i = 0; i < times; i++)
			EXPECT_EQ(BMessenger(window).SendMessage(command), B_OK);
		gptest::settle();
	}
	static void Send(SlideWin* window, BMessage* message)
	{
		EXPECT_EQ(BMessenger(window).SendMessage(message), B_OK);
		gptest::settle();
	}
	static Fit FitOf(SlideWin* window)
	{
		Fit fit;
		if (!BLooper::LockLooper(window)) {
			ADD_FAILURE() << "the window has gone";
			return fit;
		}
		float minWidth, minHeight;
		window->GetSizeLimits(&minWidth, &fit.maxWidth, &minHeight, &fit.maxHeight);
		EXPECT_EQ(minWidth, 10);
		EXPECT_EQ(minHeight, 10);
		window->GetZoomLimits(&fit.zoomWidth, &fit.zoomHeight);
		fit.factor = window->Settings().scale_value;
		fit.bounds = window->Bounds();
		fit.frame = window->Frame();
		fit.menuBar = window->MenuBar()->Bounds().bottom;
		window->Unlock();
		return fit;
	}

	RecordingApp* fApp = nullptr;
	std::vector<SlideWin*> fWindows;
};

// A window size: the size limits carry it exactly, the window itself to the nearest pixel.
void ExpectWindowSize(const Fit& fit, float width, float height, const std::string& what)
{
	EXPECT_NEAR(fit.bounds.Width(), width, 0.5f) << what;
	EXPECT_NEAR(fit.bounds.Height(), height, 0.5f) << what;
}

struct FitCase {
	const char* name;
	int32 mode;
	float factor;  // before the fitting
	int width, height;  // the picture's pixels
	uint32 command;     // sent after opening, 0 for none
	// The factor, the size limits and the window's size, given M.
	std::function<float(float M)> expectFactor;
	std::function<void(float M, float* w, float* h)> expectLimits;
	std::function<void(float M, float* w, float* h)> expectWindow;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

auto Size(float w, float h)
{
	return [w, h](float, float* outW, float* outH) { *outW = w; *outH = h; };
}
// A height of `h` plus the menu bar.
auto SizeM(float w, float h)
{
	return [w, h](float M, float* outW, float* outH) { *outW = w; *outH = h + M; };
}
auto Factor(float f)
{
	return [f](float) { return f; };
}
// The Max factor when the height decides: what is left of the screen's height over the
// picture's height extent.
auto HeightFactor(float heightExtent)
{
	return [heightExtent](float M) { return (kScreenHeight - M - 14 - 25) / heightExtent; };
}

const FitCase kFitCases[] = {
	{"Normal640x480", kScaleMode100, 1.0f, 640, 480, 0, Factor(1), SizeM(653, 493), SizeM(653, 493)},
	// The factor steps count the menu bar one pixel more.
	{"Normal640x480Star", kScaleMode100, 1.0f, 640, 480, kScaleNormal, Factor(1), SizeM(653, 494),
		SizeM(653, 494)},
	{"Max640x480", kScaleModeMax, 1.0f, 640, 480, 0, HeightFactor(479),
		[](float M, float* w, float* h) {
			float f = (kScreenHeight - M - 39) / 479;
			*w = 639 * f + 14;
			*h = 479 * f + 14 + M;
		},
		[](float M, float* w, float* h) {
			*w = 639 * ((kScreenHeight - M - 39) / 479) + 14;
			*h = kScreenHeight - 25;
		}},
	// Not limited to 5.
	{"Max16x16", kScaleModeMax, 1.0f, 16, 16, 0, HeightFactor(15),
		[](float M, float* w, float* h) {
			*w = 15 * ((kScreenHeight - M - 39) / 15) + 14;
			*h = kScreenHeight - 25;
		},
		[](float M, float* w, float* h) {
			*w = 15 * ((kScreenHeight - M - 39) / 15) + 14;
			*h = kScreenHeight - 25;
		}},
	{"Normal2000x1500", kScaleMode100, 1.0f, 2000, 1500, 0, Factor(1), Size(1018, 742),
		Size(1018, 742)},
	// The factor steps' limits carry the size before the screen's cut.
	{"Normal2000x1500Star", kScaleMode100, 1.0f, 2000, 1500, kScaleNormal, Factor(1),
		SizeM(2013, 1514), Size(1018, 742)},
	// The infinite width quotient never decides.
	{"Max1x100", kScaleModeMax, 1.0f, 1, 100, 0, HeightFactor(99), Size(14, 742), Size(14, 742)},
	// Neither quotient is finite: shown at 100 %, in a window of its frame only.
	{"Max1x1", kScaleModeMax, 1.0f, 1, 1, 0, Factor(1), SizeM(14, 14), SizeM(14, 14)},
	{"KeepHalf640x480", kScaleModeKeep, 0.5f, 640, 480, 0, Factor(0.5f), SizeM(333.5f, 253.5f),
		SizeM(333.5f, 253.5f)},
	// A mode outside 0 to 2 keeps the factor like "Current %".
	{"UnknownModeKeeps", 7, 0.5f, 640, 480, 0, Factor(0.5f), SizeM(333.5f, 253.5f),
		SizeM(333.5f, 253.5f)},
	// A kept factor that is no number gives no size to the screen: 100 % instead.
	{"KeepNaN", kScaleModeKeep, kNaN, 640, 480, 0, Factor(1), SizeM(653, 493), SizeM(653, 493)},
	{"KeepInfinite", kScaleModeKeep, kInf, 640, 480, 0, Factor(1), SizeM(653, 493), SizeM(653, 493)},
	{"KeepNegativeInfinite", kScaleModeKeep, -kInf, 640, 480, 0, Factor(1), SizeM(653, 493),
		SizeM(653, 493)},
	// A negative factor (a foreign or damaged record) is no factor either.
	{"KeepNegative", kScaleModeKeep, -0.5f, 640, 480, 0, Factor(1), SizeM(653, 493),
		SizeM(653, 493)},
	{"KeepTinyNegative", kScaleModeKeep, -1e-30f, 640, 480, 0, Factor(1), SizeM(653, 493),
		SizeM(653, 493)},
};

class FitTest : public WindowTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, SizesTheWindowAroundThePicture)
{
	const FitCase& c = GetParam();
	SlideWin* window = Open(Settings(c.mode, c.factor), c.width, c.height);
	if (c.command != 0)
		Send(window, c.command);
	Fit fit = FitOf(window);
	float M = fit.menuBar;
	float limitW, limitH, windowW, windowH;
	c.expectLimits(M, &limitW, &limitH);
	c.expectWindow(M, &windowW, &windowH);
	EXPECT_FLOAT_EQ(fit.factor, c.expectFactor(M));
	EXPECT_NEAR(fit.maxWidth, limitW, 0.01f);
	EXPECT_NEAR(fit.maxHeight, limitH, 0.01f);
	EXPECT_EQ(fit.zoomWidth, fit.maxWidth);
	EXPECT_EQ(fit.zoomHeight, fit.maxHeight);
	ExpectWindowSize(fit, windowW, windowH, c.name);
}

INSTANTIATE_TEST_SUITE_P(Viewer, FitTest, ::testing::ValuesIn(kFitCases),
	[](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, FactorStepsStayWithinZeroAndFive)
{
	SlideWin* window = Open(Settings(kScaleMode100), 640, 480);
	Send(window, kScaleSmaller, 10);
	Fit fit = FitOf(window);
	EXPECT_EQ(fit.factor, 0.0f);  // the tenth step lands just below 0 and is clamped
	// Nothing of the picture is left: the window is its frame and the menu bar.
	ExpectWindowSize(fit, 14, 15 + fit.menuBar, "factor 0");

	Send(window, kScaleNormal);
	Send(window, kScaleLarger, 40);
	fit = FitOf(window);
	EXPECT_NEAR(fit.factor, 4.9999976f, 1e-6f);
	EXPECT_LT(fit.factor, 5.0f);
	Send(window, kScaleLarger);
	EXPECT_EQ(FitOf(window).factor, 5.0f);
	Send(window, kScaleLarger);
	EXPECT_EQ(FitOf(window).factor, 5.0f);
	// The steps change neither the mode nor report anything.
	EXPECT_TRUE(fApp->Take(kSettings).empty());
}

TEST_F(WindowTest, FirstFittingCountsTheMenuBarAndPlacesTheWindow)
{
	SlideWin* window = Open(Settings(kScaleMode100), 640, 480);
	Fit fit = FitOf(window);
	// The stored frame gives only the left-top corner.
	EXPECT_EQ(fit.frame.LeftTop(), BPoint(3, 22));
	// The picture view fills the window below the bar, clear of the scroll bars.
	ASSERT_TRUE(window->Lock());
	BRect viewFrame = window->ImageView()->ConvertToWindow(window->ImageView()->Bounds());
	window->Unlock();
	EXPECT_EQ(viewFrame, BRect(0, fit.menuBar, fit.bounds.right - 14, fit.bounds.bottom - 14));
	// A later switch to the same picture in the same mode gives the same size.
	ASSERT_TRUE(window->Lock());
	window->FlipPicture(MakeBitmap(640, 480), "again.png");
	window->Unlock();
	gptest::settle();
	Fit again = FitOf(window);
	EXPECT_EQ(again.bounds, fit.bounds);
	ASSERT_TRUE(window->Lock());
	EXPECT_STREQ(window->Title(), "again.png");
	window->Unlock();
}

// The stored corner is judged at the size the window takes with it, not at the size it was made
// with: partly off the top left is kept while some of the window stays on the screen, and only
// a window wholly off every screen is brought back.
TEST_F(WindowTest, StoredCornerOffTheTopLeftIsKeptWhileTheWindowStaysReachable)
{
	struct Case {
		const char* name;
		BRect stored;
		BPoint expected;
	} cases[] = {
		{"PartlyOffBoth", BRect(-300, -200, 100, 100), BPoint(-300, -200)},
		{"PartlyOffTheLeft", BRect(-350, 40, 50, 340), BPoint(-350, 40)},
		{"PartlyOffTheTop", BRect(30, -250, 430, 50), BPoint(30, -250)},
		{"WhollyOff", BRect(-2000, -1500, -1600, -1200), BPoint(0, 0)},
	};
	for (const Case& c : cases) {
		setting_struct settings = Settings(kScaleMode100);
		settings.window_size = c.stored;
		SlideWin* window = Open(settings, 640, 480);
		EXPECT_EQ(FitOf(window).frame.LeftTop(), c.expected) << c.name;
	}
}

TEST_F(WindowTest, ModeCommandsReportThenRefit)
{
	SlideWin* window = Open(Settings(kScaleMode100), 640, 480);
	Send(window, kScaleMax);
	std::vector<BMessage> reports = fApp->Take(kSettings);
	ASSERT_EQ(reports.size(), 1u);
	float reported = 0;
	EXPECT_EQ(reports[0].FindFloat(kKeyScaleValue, &reported), B_OK);
	EXPECT_EQ(reported, 1.0f);  // posted before the refit
	Fit max = FitOf(window);
	EXPECT_GT(max.factor, 1.4f);

	// "Current %" keeps size and factor; "100%" refits at once.
	Send(window, kScaleKeep);
	Fit kept = FitOf(window);
	EXPECT_EQ(kept.factor, max.factor);
	EXPECT_EQ(kept.bounds, max.bounds);
	Send(window, kScale100);
	EXPECT_EQ(FitOf(window).factor, 1.0f);
	EXPECT_EQ(fApp->Take(kSettings).size(), 2u);
}

struct Marks {
	bool normal, max, keep, popPanel;
};

Marks MarksOf(SlideWin* window)
{
	Marks marks{};
	if (!window->Lock())
		return marks;
	BMenuBar* bar = window->MenuBar();
	marks.normal = bar->FindItem(kScale100)->IsMarked();
	marks.max = bar->FindItem(kScaleMax)->IsMarked();
	marks.keep = bar->FindItem(kScaleKeep)->IsMarked();
	marks.popPanel = bar->FindItem(kTogglePopPanel)->IsMarked();
	window->Unlock();
	return marks;
}

TEST_F(WindowTest, MarksFollowTheRecord)
{
	struct Case {
		int32 mode;
		bool popPanel;
		Marks marks;
	} cases[] = {
		{kScaleMode100, true, {true, false, false, true}},
		{kScaleModeMax, true, {false, true, false, true}},
		{kScaleModeKeep, false, {false, false, true, false}},
		{7, true, {false, false, false, true}},
	};
	for (const Case& c : cases) {
		Marks marks = MarksOf(Open(Settings(c.mode, 1.0f, c.popPanel), 64, 48));
		EXPECT_EQ(marks.normal, c.marks.normal) << c.mode;
		EXPECT_EQ(marks.max, c.marks.max) << c.mode;
		EXPECT_EQ(marks.keep, c.marks.keep) << c.mode;
		EXPECT_EQ(marks.popPanel, c.marks.popPanel) << c.mode;
	}
}

TEST_F(WindowTest, MenusHoldTheirItemsInOrder)
{
	SlideWin* window = Open(Settings(kScaleMode100), 64, 48);
	struct Item {
		const char* label;  // NULL: a separator
		uint32 command;
		char shortcut;
	};
	const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
		{"File",
			{{"Next picture", kShowNext, 'N'}, {"Prev picture", kShowPrev, 'P'}, {nullptr, 0, 0},
				{"Browse new Dir", kOpenPanel, 'O'}, {"About", B_ABOUT_REQUESTED, 'S'},
				{nullptr, 0, 0}, {"Quit", B_QUIT_REQUESTED, 'Q'}}},
		{"Scale To", {{"100%", kScale100, '1'}, {"Max", kScaleMax, '2'}, {"Current %", kScaleKeep, '3'}}},
		{"Settings", {{"Pop OpenPanel", kTogglePopPanel, 'F'}}},
	};
	ASSERT_TRUE(window->Lock());
	BMenuBar* bar = window->MenuBar();
	ASSERT_EQ(bar->CountItems(), int32(menus.size()));
	for (size_t m = 0; m < menus.size(); m++) {
		BMenu* menu = bar->ItemAt(int32(m))->Submenu();
		ASSERT_NE(menu, nullptr);
		EXPECT_STREQ(bar->ItemAt(int32(m))->Label(), menus[m].first);
		ASSERT_EQ(menu->CountItems(), int32(menus[m].second.size())) << menus[m].first;
		for (size_t i = 0; i < menus[m].second.size(); i++) {
			const Item& want = menus[m].second[i];
			BMenuItem* item = menu->ItemAt(int32(i));
			if (want.label == nullptr) {
				EXPECT_TRUE(item->IsSeparator()) << menus[m].first << " " << i;
				continue;
			}
			EXPECT_STREQ(item->Label(), want.label);
			EXPECT_EQ(item->Command(), want.command) << want.label;
			uint32 modifiers = 1;
			EXPECT_EQ(item->Shortcut(&modifiers), want.shortcut) << want.label;
			EXPECT_EQ(modifiers, 0u) << want.label;
		}
	}
	window->Unlock();
}

// The command key with an item's shortcut: File items reach the application, the others the
// window.
TEST_F(WindowTest, ShortcutsReachTheirTargets)
{
	SlideWin* window = Open(Settings(kScaleModeMax), 640, 480);
	auto press = [window](char key) {
		gptest::PressCommandKey(window, key);
		gptest::settle();
	};
	press('1');
	EXPECT_EQ(FitOf(window).factor, 1.0f);
	EXPECT_EQ(MarksOf(window).normal, true);
	press('n');
	EXPECT_EQ(fApp->Take(kShowNext).size(), 1u);
	press('s');
	EXPECT_EQ(fApp->Take(B_ABOUT_REQUESTED).size(), 1u);
	EXPECT_TRUE(fApp->Take(kScale100).empty());
}

TEST_F(WindowTest, SettingsMessageMovesTheWindowAndIsAnswered)
{
	SlideWin* window = Open(Settings(kScaleMode100), 640, 480);
	BMessage settings(kSettings);
	settings.AddInt32(kKeyScaleDefault, kScaleModeMax);
	settings.AddRect(kKeyWindowSize, BRect(50, 60, 450, 360));
	Send(window, &settings);
	Fit fit = FitOf(window);
	EXPECT_EQ(fit.frame.LeftTop(), BPoint(50, 60));
	EXPECT_EQ(fit.bounds.Width(), 400);  // the stored frame's size, no refit
	EXPECT_EQ(fit.bounds.Height(), 300);
	Marks marks = MarksOf(window);
	EXPECT_TRUE(marks.max);
	EXPECT_FALSE(marks.normal || marks.keep);

	std::vector<BMessage> answers = fApp->Take(kSettings);
	ASSERT_EQ(answers.size(), 1u);
	int8 mode = 0;
	BRect frame;
	EXPECT_EQ(answers[0].FindInt8(kKeyScaleMode, &mode), B_OK);
	EXPECT_EQ(mode, 1);
	EXPECT_EQ(answers[0].FindRect(kKeyWindowSize, &frame), B_OK);
	EXPECT_EQ(frame, BRect(50, 60, 450, 360));

	// Moved by the user, the window still reports the frame it last received.
	ASSERT_TRUE(window->Lock());
	window->MoveTo(200, 210);
	window->Unlock();
	Send(window, kScaleKeep);
	answers = fApp->Take(kSettings);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].FindRect(kKeyWindowSize, &frame), B_OK);
	EXPECT_EQ(frame, BRect(50, 60, 450, 360));
}

// A mode of 258 marks nothing, keeps the factor at fittings, and travels as its low byte.
TEST_F(WindowTest, OutOfRangeModeTravelsAsItsLowByte)
{
	SlideWin* window = Open(Settings(kScaleMode100), 640, 480);
	BMessage settings(kSettings);
	settings.AddInt32(kKeyScaleDefault, 258);
	settings.AddFloat(kKeyScaleValue, 0.5f);
	Send(window, &settings);
	Marks marks = MarksOf(window);
	EXPECT_FALSE(marks.normal || marks.max || marks.keep);
	std::vector<BMessage> answers = fApp->Take(kSettings);
	ASSERT_EQ(answers.size(), 1u);
	int8 mode = 0;
	EXPECT_EQ(answers[0].FindInt8(kKeyScaleMode, &mode), B_OK);
	EXPECT_EQ(mode, 2);
	ASSERT_TRUE(window->Lock());
	window->FlipPicture(MakeBitmap(640, 480), "next.png");
	window->Unlock();
	EXPECT_EQ(FitOf(window).factor, 0.5f);
}

TEST_F(WindowTest, PanelSwitchTogglesAndReportsEachTime)
{
	SlideWin* window = Open(Settings(kScaleMode100), 64, 48);
	Send(window, kTogglePopPanel);
	EXPECT_FALSE(MarksOf(window).popPanel);
	Send(window, kTogglePopPanel);
	EXPECT_TRUE(MarksOf(window).popPanel);
	std::vector<BMessage> reports = fApp->Take(kSettings);
	ASSERT_EQ(reports.size(), 2u);
	bool first = true, second = false;
	EXPECT_EQ(reports[0].FindBool(kKeyPopPanel, &first), B_OK);
	EXPECT_EQ(reports[1].FindBool(kKeyPopPanel, &second), B_OK);
	EXPECT_FALSE(first);
	EXPECT_TRUE(second);
}

TEST_F(WindowTest, DropsReachTheApplicationOnlyWithEntries)
{
	SlideWin* window = Open(Settings(kScaleMode100), 64, 48);
	entry_ref a(1, 2, "a.png", "/tmp"), b(1, 2, "b.png", "/tmp");
	BMessage drop(B_SIMPLE_DATA);
	drop.AddRef("refs", &a);
	drop.AddRef("refs", &b);
	Send(window, &drop);
	std::vector<BMessage> received = fApp->Take(B_REFS_RECEIVED);
	ASSERT_EQ(received.size(), 1u);
	type_code type = 0;
	int32 count = 0;
	EXPECT_EQ(received[0].GetInfo("refs", &type, &count), B_OK);
	EXPECT_EQ(count, 2);

	BMessage empty(B_SIMPLE_DATA);
	BMessage wrongType(B_SIMPLE_DATA);
	wrongType.AddString("refs", "/tmp/a.png");
	Send(window, &empty);
	Send(window, &wrongType);
	EXPECT_TRUE(fApp->Take(B_REFS_RECEIVED).empty());
}

TEST_F(WindowTest, KeysGoOnToThePictureView)
{
	SlideWin* window = Open(Settings(kScaleMode100), 64, 48);
	gptest::TypeText(window, "+");
	gptest::settle();
	EXPECT_FLOAT_EQ(FitOf(window).factor, 1.1f);
}

TEST_F(WindowTest, CloseBoxTellsTheApplication)
{
	SlideWin* window = Open(Settings(kScaleMode100), 64, 48);
	Send(window, B_QUIT_REQUESTED);
	EXPECT_EQ(fApp->Take(kWindowClosed).size(), 1u);
	EXPECT_FALSE(BLooper::IsLive(window));
}

uint32 Rgb(const gptest::Pixels& pixels, int x, int y)
{
	return pixels.At(x, y) & 0xffffff;
}

// What the screen shows: the picture's corners where the factor puts them.
TEST_F(WindowTest, ShowsThePictureAtTheFactor)
{
	struct Case {
		int32 mode;
		float factor;
	} cases[] = {{kScaleMode100, 1.0f}, {kScaleModeKeep, 2.0f}, {kScaleModeKeep, 0.5f}};
	for (const Case& c : cases) {
		SlideWin* window = Open(Settings(c.mode, c.factor), MakeQuadrants(64, 48));
		float M = FitOf(window).menuBar;
		gptest::Pixels pixels = gptest::WindowPixels(window);
		ASSERT_GT(pixels.width, 0);
		int top = int(M);
		int right = int(std::floor(63 * c.factor)), bottom = top + int(std::floor(47 * c.factor));
		EXPECT_EQ(Rgb(pixels, 0, top), 0xff0000u) << c.factor;
		EXPECT_EQ(Rgb(pixels, right, top), 0x00ff00u) << c.factor;
		EXPECT_EQ(Rgb(pixels, 0, bottom), 0x0000ffu) << c.factor;
		EXPECT_EQ(Rgb(pixels, right, bottom), 0xffffffu) << c.factor;
	}
}

// The whole window fitted to a picture in each mode, as the screen shows it: menu bar, picture
// and scroll bars, at 100 % around the picture, at Max as large as the screen lets it, at
// Current % at the factor kept. The quadrants carry a black diagonal, so that a fault in the
// scaling shows as well as one in the placing.
TEST_F(WindowTest, FittedWindowInEachModeLooksAsItsReference)
{
	struct Case {
		int32 mode;
		float factor;
		const char* golden;
	} cases[] = {{kScaleMode100, 1.0f, "fitted-100"}, {kScaleModeMax, 1.0f, "fitted-max"},
		{kScaleModeKeep, 1.5f, "fitted-current"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.golden);
		BBitmap* picture = MakeQuadrants(160, 120);
		for (int i = 0; i < 120; i++) {
			uint8* row = static_cast<uint8*>(picture->Bits()) + i * picture->BytesPerRow();
			reinterpret_cast<uint32*>(row)[i * 160 / 120] = 0xff000000;
		}
		SlideWin* window = Open(Settings(c.mode, c.factor), picture);
		EXPECT_TRUE(gptest::MatchesGolden(gptest::WindowPixels(window), "viewer", c.golden));
		ASSERT_TRUE(window->Lock());
		window->Quit();
		gptest::settle();
	}
}

// At factor 0 nothing of the picture maps onto the view: nothing is drawn, nothing breaks.
TEST_F(WindowTest, FactorZeroDrawsNothing)
{
	SlideWin* window = Open(Settings(kScaleMode100), MakeQuadrants(64, 48));
	Send(window, kScaleSmaller, 10);
	ASSERT_EQ(FitOf(window).factor, 0.0f);
	ASSERT_TRUE(window->Lock());
	window->ImageView()->Invalidate();
	window->Unlock();
	gptest::settle();
	gptest::Pixels pixels = gptest::WindowPixels(window);
	for (uint32 pixel : pixels.data) {
		uint32 rgb = pixel & 0xffffff;
		ASSERT_TRUE(rgb != 0xff0000u && rgb != 0x00ff00u && rgb != 0x0000ffu) << std::hex << pixel;
	}
}

}  // namespace

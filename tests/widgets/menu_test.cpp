// Menus: the bar's size in its font, building menus, choosing items with the mouse, the keys
// and shortcuts, and where their messages go.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/ScrollView.h"
#include "interface/SeparatorItem.h"
#include "interface/Window.h"
#include "testing/Testing.h"
#include "WidgetTest.h"

using display::NamedKey;

namespace {

constexpr uint32 kNext = FourCC("next");
constexpr uint32 kPrev = FourCC("prev");
constexpr uint32 kScale100 = FourCC("s100");
constexpr uint32 kScaleMax = FourCC("smax");
constexpr uint32 kToggle = FourCC("popp");

// A view that remembers how often the mouse went down on it.
class ClickView : public BView {
public:
	explicit ClickView(BRect frame) : BView(frame, "content", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
	void MouseDown(BPoint) override { fDowns++; }
	std::atomic<int> fDowns{0};
};

// A window laid out like the viewer's: "File" items aimed at the application, the others at
// the window.
class MenuWindowFixture : public RecordingWindow {
public:
	explicit MenuWindowFixture(BRect frame, const BFont* font = nullptr)
		: RecordingWindow(frame, "menus", B_TITLED_WINDOW)
	{
		fBar = new BMenuBar(Bounds(), "MenuBar");
		if (font != nullptr)
			fBar->SetFont(font);
		auto* file = new BMenu("File");
		AddAppItem(file, "Next picture", kNext, 'N');
		AddAppItem(file, "Prev picture", kPrev, 'P');
		file->AddSeparatorItem();
		AddAppItem(file, "Quit", B_QUIT_REQUESTED, 'Q');
		fBar->AddItem(file);
		auto* scale = new BMenu("Scale To");
		fScale100 = new BMenuItem("100%", new BMessage(kScale100), '1');
		fScaleMax = new BMenuItem("Max", new BMessage(kScaleMax), '2');
		scale->AddItem(fScale100);
		scale->AddItem(fScaleMax);
		fBar->AddItem(scale);
		auto* settings = new BMenu("Settings");
		fToggle = new BMenuItem("Pop OpenPanel", new BMessage(kToggle), 'F');
		settings->AddItem(fToggle);
		fBar->AddItem(settings);
		AddChild(fBar);

		// Below the bar, a scrolled view framed the way the viewer frames its picture.
		float m = fBar->Bounds().bottom;
		BRect b = Bounds();
		fContent = new ClickView(BRect(0, m, b.right - 14, b.bottom - 14));
		fContent->SetViewColor(make_color(0x50, 0x70, 0x90));
		AddChild(new BScrollView("scroll", fContent, B_FOLLOW_ALL_SIDES, B_WILL_DRAW, true, true));
	}

	BMenuBar* fBar;
	BMenuItem* fScale100;
	BMenuItem* fScaleMax;
	BMenuItem* fToggle;
	ClickView* fContent;

private:
	static void AddAppItem(BMenu* menu, const char* label, uint32 what, char shortcut)
	{
		auto* item = new BMenuItem(label, new BMessage(what), shortcut);
		item->SetTarget(be_app);
		menu->AddItem(item);
	}
};

class MenuTest : public WidgetTest {};

}  // namespace

TEST_F(MenuTest, BarTakesTheWindowsWidthAndItsFontsHeight)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 300, 300));
	EXPECT_EQ(window->fBar->Bounds(), BRect(0, 0, 200, 19));
	window->Quit();

	BFont large;
	large.SetSize(24);
	auto* bigger = new MenuWindowFixture(BRect(100, 100, 300, 300), &large);
	EXPECT_GT(bigger->fBar->Bounds().bottom, 19);
	EXPECT_EQ(bigger->fBar->Bounds().bottom + 1, BMenuBar::HeightFor(large));
	bigger->Quit();
}

TEST_F(MenuTest, MenusHoldTheirItemsInOrder)
{
	BMenu menu("File");
	auto* first = new BMenuItem("One", new BMessage(kNext), 'N');
	EXPECT_TRUE(menu.AddItem(first));
	EXPECT_TRUE(menu.AddSeparatorItem());
	auto* sub = new BMenu("More");
	auto* deep = new BMenuItem("Deep", new BMessage(kToggle));
	sub->AddItem(deep);
	EXPECT_TRUE(menu.AddItem(sub));
	EXPECT_FALSE(menu.AddItem(first));  // already held
	EXPECT_FALSE(menu.AddItem(static_cast<BMenuItem*>(nullptr)));

	ASSERT_EQ(menu.CountItems(), 3);
	EXPECT_EQ(menu.ItemAt(0), first);
	EXPECT_TRUE(menu.ItemAt(1)->IsSeparator());
	EXPECT_STREQ(menu.ItemAt(2)->Label(), "More");
	EXPECT_EQ(menu.ItemAt(2)->Submenu(), sub);
	EXPECT_EQ(sub->Supermenu(), &menu);
	EXPECT_EQ(menu.ItemAt(3), nullptr);
	EXPECT_EQ(menu.FindItem("Deep"), deep);
	EXPECT_EQ(menu.FindItem(kToggle), deep);
	EXPECT_EQ(first->Menu(), &menu);
	uint32 modifiers = 1;
	EXPECT_EQ(first->Shortcut(&modifiers), 'N');
	EXPECT_EQ(modifiers, 0u);

	EXPECT_EQ(menu.RemoveItem(int32(0)), first);
	EXPECT_EQ(first->Menu(), nullptr);
	delete first;
	EXPECT_EQ(menu.CountItems(), 2);
}

TEST_F(MenuTest, ShortcutsReachEachItemsTarget)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	window->Show();
	gptest::settle();

	struct Case {
		char key;
		uint32 what;
		bool toApplication;
	};
	// Lower case with Ctrl is how keys arrive while Ctrl is held; shortcuts ignore case.
	for (Case c : {Case{'n', kNext, true}, Case{'1', kScale100, false}, Case{'F', kToggle, false}}) {
		SCOPED_TRACE(c.key);
		App().Clear();
		window->Clear();
		gptest::PressCommandKey(window, c.key);
		gptest::settle();
		EXPECT_EQ(App().Count(c.what), c.toApplication ? 1 : 0);
		EXPECT_EQ(window->Count(c.what), c.toApplication ? 0 : 1);
		// The key went no further than the shortcut.
		EXPECT_EQ(window->Count(B_KEY_DOWN), 0);
	}
	// Without the command key the same letter is an ordinary key for the window.
	gptest::TypeText(window, "n");
	gptest::settle();
	EXPECT_EQ(window->Count(B_KEY_DOWN), 1);
	EXPECT_EQ(App().Count(kNext), 0);
	Quit(window);
}

TEST_F(MenuTest, ChosenWithTheMouse)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	window->Show();
	gptest::settle();

	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(1)));  // "Scale To"
	gptest::settle();
	EXPECT_EQ(WithLock(window, [&] { return window->fBar->OpenMenuIndex(); }), 1);
	BWindow* popup = FindPopup();
	ASSERT_NE(popup, nullptr);
	// The pop-up lies below the bar item, in screen coordinates.
	BRect popupFrame = FrameOf(popup);
	BRect itemOnScreen = WithLock(window, [&] {
		return window->fBar->ConvertToScreen(window->fBar->ItemAt(1)->Frame());
	});
	EXPECT_EQ(popupFrame.left, itemOnScreen.left);
	EXPECT_EQ(popupFrame.top, itemOnScreen.bottom + 1);

	ClickAt(popup, CenterOf(window->fScaleMax->Frame()));
	gptest::settle();
	EXPECT_EQ(window->Count(kScaleMax), 1);
	EXPECT_EQ(window->Count(kScale100), 0);
	EXPECT_EQ(FindPopup(), nullptr);
	EXPECT_EQ(WithLock(window, [&] { return window->fBar->OpenMenuIndex(); }), -1);

	// A click on the open item closes its menu without a choice.
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(0)));
	gptest::settle();
	ASSERT_NE(FindPopup(), nullptr);
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(0)));
	gptest::settle();
	EXPECT_EQ(FindPopup(), nullptr);
	EXPECT_EQ(App().Count(kNext), 0);

	// A click beside an open menu closes it and goes no further; the next click is the view's.
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(2)));
	gptest::settle();
	ASSERT_NE(FindPopup(), nullptr);
	ClickInView(window, window->fContent, BPoint(200, 100));
	gptest::settle();
	EXPECT_EQ(FindPopup(), nullptr);
	EXPECT_EQ(window->fContent->fDowns, 0);
	ClickInView(window, window->fContent, BPoint(200, 100));
	gptest::settle();
	EXPECT_EQ(window->fContent->fDowns, 1);
	EXPECT_EQ(window->Count(kToggle), 0);
	Quit(window);
}

// The press on the bar, dragged down into the menu and released on an item, chooses it.
TEST_F(MenuTest, ChosenByDraggingFromTheBar)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	window->Show();
	gptest::settle();
	BPoint from = WithLock(window, [&] {
		return window->fBar->ConvertToScreen(CenterOf(window->fBar->ItemAt(0)->Frame()));
	});
	BPoint corner = WithLock(window, [&] {
		return window->fBar->ConvertToScreen(BPoint(window->fBar->ItemAt(0)->Frame().left,
			window->fBar->Bounds().bottom + 1));
	});
	// "Prev picture" is the second row; rows are laid out before the pop-up opens, and the
	// pop-up opens on the press.
	gptest::MouseDown(window, from);
	gptest::settle();
	BRect prev = WithLock(window, [&] { return window->fBar->ItemAt(0)->Submenu()->ItemAt(1)->Frame(); });
	BPoint to = corner + CenterOf(prev);
	gptest::MouseMove(window, to, B_PRIMARY_MOUSE_BUTTON);
	gptest::MouseUp(window, to);
	gptest::settle();
	EXPECT_EQ(App().Count(kPrev), 1);
	EXPECT_EQ(FindPopup(), nullptr);
	Quit(window);
}

TEST_F(MenuTest, KeysMoveThroughAnOpenMenu)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	window->Show();
	gptest::settle();

	// Down twice skips nothing in "Scale To": the second item is chosen by Enter.
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(1)));
	gptest::settle();
	BWindow* popup = FindPopup();
	ASSERT_NE(popup, nullptr);
	for (NamedKey key : {NamedKey::kDown, NamedKey::kDown, NamedKey::kEnter})
		gptest::PressKey(popup, key);
	gptest::settle();
	EXPECT_EQ(window->Count(kScaleMax), 1);
	EXPECT_EQ(FindPopup(), nullptr);

	// Right moves to the next menu; Escape closes without a choice.
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(1)));
	gptest::settle();
	gptest::PressKey(FindPopup(), NamedKey::kRight);
	gptest::settle();
	EXPECT_EQ(WithLock(window, [&] { return window->fBar->OpenMenuIndex(); }), 2);
	gptest::PressKey(FindPopup(), NamedKey::kEscape);
	gptest::settle();
	EXPECT_EQ(FindPopup(), nullptr);
	EXPECT_EQ(window->Count(kToggle), 0);

	// In "File", Down passes over the separator: Up from the top wraps to "Quit", and Up again
	// lands on "Prev picture".
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(0)));
	gptest::settle();
	for (NamedKey key : {NamedKey::kUp, NamedKey::kUp, NamedKey::kEnter})
		gptest::PressKey(FindPopup(), key);
	gptest::settle();
	EXPECT_EQ(App().Count(kPrev), 1);
	Quit(window);
}

TEST_F(MenuTest, TheBarDrawnRowByRowShowsWhatItShowsWhole)
{
	// An update of a few rows (a view under the bar may share its last one) leaves out only the
	// labels it cannot reach: painted over, every row comes back as the whole bar drew it.
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	window->Show();
	gptest::settle();
	gptest::Pixels whole = gptest::WindowPixels(window);
	int32 rows = int32(window->fBar->Bounds().bottom) + 1;
	for (int32 row = 0; row < rows; row++) {
		WithLock(window, [&] {
			window->fBar->SetHighColor(255, 0, 0);
			window->fBar->FillRect(window->fBar->Bounds());
			window->fBar->Invalidate(BRect(0, float(row), window->fBar->Bounds().right, float(row)));
			return 0;
		});
		gptest::settle();
		gptest::Pixels drawn = gptest::WindowPixels(window);
		int32 off = 0;
		for (int32 x = 0; x < whole.width; x++)
			off += drawn.At(x, row) != whole.At(x, row);
		EXPECT_EQ(off, 0) << "row " << row;
	}
	Quit(window);
}

TEST_F(MenuTest, MarksShowBesideTheirItems)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	WithLock(window, [&] {
		window->fScale100->SetMarked(true);
		return 0;
	});
	EXPECT_TRUE(window->fScale100->IsMarked());
	EXPECT_FALSE(window->fScaleMax->IsMarked());
	window->Show();
	gptest::settle();
	ClickInView(window, window->fBar, ItemCenter(window, window->fBar->ItemAt(1)));
	gptest::settle();
	BWindow* popup = FindPopup();
	ASSERT_NE(popup, nullptr);
	// The bar with "Scale To" open and its menu below it, as the screen shows them.
	BRect shown = FrameOf(window) | FrameOf(popup);
	EXPECT_TRUE(gptest::MatchesGolden(gptest::Crop(gptest::ScreenPixels(), shown), "widgets", "menu-open"));
	// The mark column of the marked row holds dark pixels; the unmarked row's is plain.
	EXPECT_GT(DarkPixels(popup, MarkColumn(window->fScale100->Frame())), 4);
	EXPECT_EQ(DarkPixels(popup, MarkColumn(window->fScaleMax->Frame())), 0);
	gptest::PressKey(popup, NamedKey::kEscape);
	gptest::settle();
	Quit(window);
}

TEST_F(MenuTest, MenuMayLeaveANarrowWindow)
{
	auto* window = new MenuWindowFixture(BRect(200, 200, 214, 260));
	window->Show();
	gptest::settle();
	ClickInView(window, window->fBar, BPoint(4, 5));  // the part of "File" that shows
	gptest::settle();
	BWindow* popup = FindPopup();
	ASSERT_NE(popup, nullptr);
	BRect frame = FrameOf(popup);
	EXPECT_GT(frame.Width(), 14 * 4);
	EXPECT_TRUE(ScreenFrame().Contains(frame));
	gptest::PressKey(popup, NamedKey::kEscape);
	gptest::settle();
	Quit(window);
}

TEST_F(MenuTest, BarNeverTakesTheFocus)
{
	auto* window = new MenuWindowFixture(BRect(100, 100, 399, 299));
	window->Show();
	gptest::settle();
	ClickInView(window, window->fBar, BPoint(window->fBar->Bounds().right - 2, 5));  // past the items
	gptest::settle();
	EXPECT_EQ(WithLock(window, [&] { return window->CurrentFocus(); }), nullptr);
	gptest::PressKey(window, NamedKey::kPageDown);
	gptest::settle();
	EXPECT_EQ(window->Count(B_KEY_DOWN), 1);
	Quit(window);
}

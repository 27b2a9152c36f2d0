// Keys and the mouse as the screen delivers them: the bytes of named and printable keys,
// shortcuts with the command key, the focus view, keys posted to a view, clicks.
#include "KitFixture.h"
#include "support/AppDefs.h"

namespace {

std::vector<BMessage> KeysOf(RecordingWindow* w)
{
	std::vector<BMessage> keys;
	for (const BMessage& m : w->Messages())
		if (m.what == B_KEY_DOWN)
			keys.push_back(m);
	return keys;
}

std::string BytesOf(const BMessage& m)
{
	const char* bytes = "";
	m.FindString("bytes", &bytes);
	return bytes;
}

TEST_F(KitTest, NamedAndPrintableKeysCarryTheirBytes)
{
	auto* w = new RecordingWindow();
	w->Show();
	using display::NamedKey;
	struct Case {
		NamedKey key;
		const char* bytes;
	} named[] = {
		{NamedKey::kHome, "\x01"}, {NamedKey::kEnd, "\x04"}, {NamedKey::kPageUp, "\x0b"},
		{NamedKey::kPageDown, "\x0c"}, {NamedKey::kLeft, "\x1c"}, {NamedKey::kRight, "\x1d"},
		{NamedKey::kUp, "\x1e"}, {NamedKey::kDown, "\x1f"}, {NamedKey::kDelete, "\x7f"},
		{NamedKey::kBackspace, "\x08"}, {NamedKey::kEnter, "\x0a"}, {NamedKey::kTab, "\x09"},
		{NamedKey::kEscape, "\x1b"},
	};
	for (const Case& c : named)
		gptest::PressKey(w, c.key, B_SHIFT_KEY);
	gptest::TypeText(w, "+-*é");
	gptest::settle();
	std::vector<BMessage> keys = KeysOf(w);
	ASSERT_EQ(keys.size(), std::size(named) + 4);
	for (size_t i = 0; i < std::size(named); i++) {
		EXPECT_EQ(BytesOf(keys[i]), named[i].bytes) << "key " << i;
		int32 mods = 0, raw = 0, key = 0;
		EXPECT_EQ(keys[i].FindInt32("modifiers", &mods), B_OK);
		EXPECT_EQ(keys[i].FindInt32("raw_char", &raw), B_OK);
		EXPECT_EQ(keys[i].FindInt32("key", &key), B_OK);
		EXPECT_EQ(uint32(mods), B_SHIFT_KEY);
		EXPECT_EQ(raw, uint8(named[i].bytes[0]));
	}
	const char* printable[] = {"+", "-", "*", "é"};
	for (size_t i = 0; i < 4; i++)
		EXPECT_EQ(BytesOf(keys[std::size(named) + i]), printable[i]);
	QuitWindow(w);
}

TEST_F(KitTest, ShortcutsMatchWithoutCaseAndGoNoFurther)
{
	auto* w = new RecordingWindow();
	w->AddShortcut('N', 0, new BMessage(FourCC("next")));
	w->AddShortcut('1', 0, new BMessage(FourCC("s100")));
	w->Show();
	gptest::PressCommandKey(w, 'n');
	gptest::PressCommandKey(w, 'N');
	gptest::PressCommandKey(w, '1');
	gptest::PressCommandKey(w, 'x');  // no shortcut: an ordinary key with the command key
	gptest::TypeText(w, "n");         // no command key: an ordinary key
	gptest::settle();
	std::vector<uint32> codes = w->Codes();
	std::vector<uint32> expected = {FourCC("next"), FourCC("next"), FourCC("s100"), B_KEY_DOWN,
		B_KEY_DOWN};
	EXPECT_EQ(codes, expected);
	std::vector<BMessage> keys = KeysOf(w);
	ASSERT_EQ(keys.size(), 2u);
	EXPECT_EQ(BytesOf(keys[0]), "x");
	int32 mods = 0;
	keys[0].FindInt32("modifiers", &mods);
	EXPECT_NE(uint32(mods) & B_COMMAND_KEY, 0u);
	{
		Locked hold(w);
		w->RemoveShortcut('n', 0);
		EXPECT_FALSE(w->HasShortcut('N', 0));
	}
	QuitWindow(w);
}

TEST_F(KitTest, KeysGoToTheFocusViewOrToAViewTheyArePostedTo)
{
	auto* w = new RecordingWindow();
	auto* view = new RecordingView(BRect(0, 0, 50, 50));
	w->AddChild(view);
	w->Show();
	// No focus view: the window's MessageReceived; posted to the view: its KeyDown, and the
	// base KeyDown never hands the key back to the window.
	gptest::PressKey(w, display::NamedKey::kPageDown);
	gptest::settle();
	{
		Locked hold(w);
		BMessage key = w->Messages().back();
		EXPECT_EQ(key.what, B_KEY_DOWN);
		w->PostMessage(&key, view);
	}
	gptest::settle();
	{
		Locked hold(w);
		view->MakeFocus();
		EXPECT_TRUE(view->IsFocus());
	}
	gptest::TypeText(w, "a");
	gptest::settle();
	EXPECT_EQ(KeysOf(w).size(), 1u);
	Locked hold(w);
	std::vector<std::string> expected = {"\x0c", "a"};
	EXPECT_EQ(view->keys, expected);
	hold.Quit();
}

TEST_F(KitTest, ClicksReachTheViewUnderTheMouseInItsOwnCoordinates)
{
	auto* w = new RecordingWindow(BRect(100, 100, 299, 199));
	auto* left = new RecordingView(BRect(0, 0, 99, 99));
	auto* right = new RecordingView(BRect(100, 0, 199, 99));
	w->AddChild(left);
	w->AddChild(right);
	w->Show();
	gptest::settle();  // the clicks are placed by the window's frame on the screen
	{
		Locked hold(w);
		right->ScrollTo(30, 40);
	}
	gptest::Click(w, BPoint(110, 120));
	gptest::Click(w, BPoint(250, 150));
	gptest::settle();
	Locked hold(w);
	ASSERT_EQ(left->downs.size(), 1u);
	EXPECT_EQ(left->downs[0], BPoint(10, 20));
	ASSERT_EQ(right->downs.size(), 1u);
	EXPECT_EQ(right->downs[0], BPoint(50 + 30, 50 + 40));
	hold.Quit();
}

}  // namespace

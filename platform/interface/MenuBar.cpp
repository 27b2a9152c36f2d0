/*
 * Runs a menu bar: it opens an item's submenu in a separate MenuWindow and invokes what is chosen
 * there. MouseDown or a kMenuSwitch message leads to OpenMenu, which hands the pop-up copies of
 * the entries and a serial number; the pop-up's answers come back through MessageReceived and
 * count only if they carry the current serial. fHighlighted is the index of the open menu, or -1,
 * and changes together with fMenuWindow. Shortcuts are registered with the window on attaching and
 * replaced whenever the items change.
 */
#include "interface/MenuBar.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/Message.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/MenuLook.h"
#include "interface/MenuWindow.h"
#include "interface/Screen.h"
#include "interface/Window.h"

namespace {

// Space above and below the text of the bar.
constexpr float kBarTextPadding = 3;

void CollectShortcutItems(const BMenu& menu, std::vector<BMenuItem*>& out)
{
	for (int32 i = 0; i < menu.CountItems(); i++) {
		BMenuItem* item = menu.ItemAt(i);
		if (item->Shortcut() != 0 && !item->IsSeparator())
			out.push_back(item);
		if (item->Submenu() != nullptr)
			CollectShortcutItems(*item->Submenu(), out);
	}
}

// Compares addresses without following `wanted`, so it can be asked about an item that may have
// been deleted.
bool MenuHolds(const BMenu& menu, const BMenuItem* wanted)
{
	for (int32 i = 0; i < menu.CountItems(); i++) {
		BMenuItem* item = menu.ItemAt(i);
		if (item == wanted || (item->Submenu() != nullptr && MenuHolds(*item->Submenu(), wanted)))
			return true;
	}
	return false;
}

}  // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
	bool resizeToFit)
	: BMenu(frame, name, resizingMode, B_WILL_DRAW | B_FRAME_EVENTS, layout),
	  fResizeToFit(resizeToFit)
{
}

BMenuBar::~BMenuBar()
{
	CloseMenu(false);
}

float BMenuBar::HeightFor(const BFont& font)
{
	font_height h;
	font.GetHeight(&h);
	// Rounded up to whole pixels before the padding: a text 14.2 high gives 15 + 2 * 3 = 21,
	// unless kMinHeight is more.
	float text = std::ceil(h.ascent + h.descent + h.leading);
	return std::max(kMinHeight, text + 2 * kBarTextPadding);
}

void BMenuBar::MakeFocus(bool /*focus*/)
{
	// The bar is worked with the mouse and its shortcuts; keys stay with the window.
}

void BMenuBar::AttachedToWindow()
{
	// The size comes first, because the layout of a row reads the bar's height. BView's method is
	// called at the end rather than BMenu's, which would resize a column to its contents.
	FitToWindow();
	LayoutItems();
	RegisterShortcuts();
	BView::AttachedToWindow();
}

void BMenuBar::DetachedFromWindow()
{
	CloseMenu(false);
	UnregisterShortcuts();
	BView::DetachedFromWindow();
}

void BMenuBar::FitToWindow()
{
	if (!fResizeToFit)
		return;
	BFont font;
	GetFont(&font);
	float height = HeightFor(font);
	BRect frame = Frame();
	float width = Layout() == B_ITEMS_IN_ROW ? Window()->Bounds().right - frame.left : frame.Width();
	ResizeTo(width, height - 1);
}

void BMenuBar::ItemsChanged()
{
	if (Window() == nullptr)
		return;
	LayoutItems();
	// The registered messages hold item pointers, so the whole set is replaced, not just the item
	// that changed.
	UnregisterShortcuts();
	RegisterShortcuts();
	Invalidate();
}

void BMenuBar::RegisterShortcuts()
{
	std::vector<BMenuItem*> items;
	CollectShortcutItems(*this, items);
	for (BMenuItem* item : items) {
		uint32 modifiers = 0;
		// The cast keeps a char above 127 from reaching tolower as a negative number. 'S' and 's'
		// register the same key.
		uint32 key = uint32(std::tolower(static_cast<unsigned char>(item->Shortcut(&modifiers))));
		auto* message = new BMessage(kMenuShortcut);
		message->AddPointer("item", item);
		Window()->AddShortcut(key, modifiers | B_COMMAND_KEY, message, this);
		fShortcuts.push_back({key, modifiers | B_COMMAND_KEY});
	}
}

void BMenuBar::UnregisterShortcuts()
{
	if (Window() != nullptr) {
		// Works from the recorded keys, not from the items, which may already be gone.
		for (const Registered& r : fShortcuts)
			Window()->RemoveShortcut(r.key, r.modifiers);
	}
	fShortcuts.clear();
}

bool BMenuBar::HoldsItem(const BMenuItem* item) const
{
	return MenuHolds(*this, item);
}

void BMenuBar::Draw(BRect updateRect)
{
	std::vector<MenuEntry> entries = MenuLook::EntriesOf(*this);
	std::vector<BRect> frames;
	for (int32 i = 0; i < CountItems(); i++)
		frames.push_back(ItemAt(i)->Frame());
	if (Layout() == B_ITEMS_IN_ROW)
		MenuLook::DrawRow(*this, entries, frames, fHighlighted, updateRect);
	else
		MenuLook::DrawColumn(*this, entries, frames, fHighlighted);
}

void BMenuBar::MouseDown(BPoint where)
{
	int32 index = ItemIndexAt(where);
	// A press beside the items, or on the one whose menu is open, closes the menu.
	if (index < 0 || index == fHighlighted) {
		CloseMenu();
		return;
	}
	OpenMenu(index);
	// The release of this press is the bar's too, wherever it happens.
	if (fHighlighted >= 0)
		SetMouseEventMask(B_POINTER_EVENTS);
}

void BMenuBar::OpenMenu(int32 index)
{
	// Another menu's pop-up goes; the keyboard stays with the pop-ups.
	if (fMenuWindow.IsValid())
		fMenuWindow.SendMessage(kMenuClose);
	fMenuWindow = BMessenger();
	BMenuItem* item = ItemAt(index);
	// Moving from an open menu to an item that opens none ends the menu state here, giving the
	// keyboard back before any Invoke. Otherwise the highlight stays until the new pop-up replaces
	// it below.
	if (item == nullptr || item->Submenu() == nullptr || !item->IsEnabled())
		MenuClosed();
	if (item == nullptr || !item->IsEnabled() || Window() == nullptr)
		return;
	BMenu* menu = item->Submenu();
	if (menu == nullptr) {
		item->Invoke();
		return;
	}

	std::vector<MenuEntry> entries = MenuLook::EntriesOf(*menu);
	BPoint size;
	std::vector<BRect> frames = MenuLook::LayoutColumn(*this, entries, &size);
	// The pop-up draws from the entries, but ReleasedOverMenu needs the frames on the items
	// themselves.
	for (int32 i = 0; i < menu->CountItems(); i++)
		SetItemFrame(menu->ItemAt(i), frames[i]);
	BRect itemFrame = item->Frame();
	BPoint corner = ConvertToScreen(BPoint(itemFrame.left, Bounds().bottom + 1));
	// The pop-up may leave the window but stays on its screen: it moves left or up to fit.
	BRect screen = BScreen(Window()).Frame();
	// On a screen ending at 1919, a menu 200 wide that would start at 1800 moves to 1920 - 200 =
	// 1720. The left edge is applied last, so a menu wider than the screen starts there.
	corner.x = std::max(screen.left, std::min(corner.x, screen.right + 1 - size.x));
	corner.y = std::max(screen.top, std::min(corner.y, screen.bottom + 1 - size.y));
	BRect frame(corner.x, corner.y, corner.x + size.x - 1, corner.y + size.y - 1);

	BFont font;
	GetFont(&font);
	fHighlighted = index;
	// A new number for each pop-up, so that late messages from the one before are ignored.
	fMenuSerial++;
	auto* popup = new MenuWindow(frame, std::move(entries), font, BMessenger(this),
		BMessenger(Window()), fMenuSerial);
	fMenuWindow = BMessenger(popup);
	fMenuFrame = frame;
	popup->Show();
	Invalidate();
}

void BMenuBar::MouseUp(BPoint where)
{
	if (fHighlighted < 0 || ReleasedOverMenu(where))
		return;
	// While a menu is open the bar hears the window's next click wherever it lands, so that a
	// click beside the menu closes it instead of doing something else.
	SetMouseEventMask(B_POINTER_EVENTS);
}

bool BMenuBar::ReleasedOverMenu(BPoint where)
{
	// A press on the bar dragged into the open menu and released there chooses what it was
	// released on: the window that had the press hears the release, not the pop-up.
	BPoint screen = ConvertToScreen(where);
	BMenuItem* barItem = ItemAt(fHighlighted);
	if (!fMenuFrame.Contains(screen) || barItem == nullptr || barItem->Submenu() == nullptr)
		return false;
	// Item frames count from the pop-up's corner: with the menu at (100, 50), a release at (130,
	// 75) on the screen is (30, 25) in it. A release on a separator or a disabled item chooses
	// nothing and leaves the menu open.
	BPoint inMenu = screen - fMenuFrame.LeftTop();
	BMenu* menu = barItem->Submenu();
	for (int32 i = 0; i < menu->CountItems(); i++) {
		BMenuItem* item = menu->ItemAt(i);
		if (item->Frame().Contains(inMenu) && !item->IsSeparator() && item->IsEnabled()) {
			CloseMenu();
			item->Invoke();
			return true;
		}
	}
	return false;
}

// Tells the pop-up to go and then clears the bar's side. MenuClosed alone serves when the pop-up
// has reported that it is done.
void BMenuBar::CloseMenu(bool giveBackKeyboard)
{
	if (fMenuWindow.IsValid())
		fMenuWindow.SendMessage(kMenuClose);
	MenuClosed(giveBackKeyboard);
}

void BMenuBar::MenuClosed(bool giveBackKeyboard)
{
	fMenuWindow = BMessenger();
	// With no menu open, the window is not activated, so closing twice does no harm.
	if (fHighlighted < 0)
		return;
	fHighlighted = -1;
	if (Window() != nullptr) {
		SetMouseEventMask(0);
		Invalidate();
		// The pop-up had the keyboard; the window takes it back (unless it is going away).
		if (giveBackKeyboard)
			Window()->Activate(true);
	}
}

void BMenuBar::InvokeFromMenu(BMessage* message)
{
	// Fetched before MenuClosed, which sets fHighlighted to -1.
	BMenuItem* barItem = ItemAt(fHighlighted);
	MenuClosed();
	int32 index = -1;
	if (barItem == nullptr || barItem->Submenu() == nullptr || message->FindInt32("index", &index) != B_OK)
		return;
	if (BMenuItem* chosen = barItem->Submenu()->ItemAt(index))
		chosen->Invoke();
}

void BMenuBar::MessageReceived(BMessage* message)
{
	int32 serial = -1;
	message->FindInt32("serial", &serial);
	bool current = serial == fMenuSerial && fHighlighted >= 0;
	switch (message->what) {
		case kMenuShortcut: {
			void* pointer = nullptr;
			if (message->FindPointer("item", &pointer) == B_OK) {
				auto* item = static_cast<BMenuItem*>(pointer);
				// The item may have been removed between the key press and this message, so it is
				// looked up before it is used.
				if (HoldsItem(item)) {
					CloseMenu();
					item->Invoke();
				}
			}
			break;
		}
		case kMenuItemChosen:
			if (current)
				InvokeFromMenu(message);
			break;
		case kMenuDismissed:
			if (current)
				MenuClosed();
			break;
		case kMenuSwitch: {
			int32 step = 0;
			if (!current || message->FindInt32("step", &step) != B_OK || CountItems() == 0)
				break;
			int32 count = CountItems();
			int32 next = fHighlighted;
			for (int32 tried = 0; tried < count; tried++) {
				// Adding count keeps the remainder from going negative: from item 0 of 4, a step
				// back gives (0 - 1 + 4) % 4 = 3. Only the sign of the step matters. Items that
				// are disabled or have no submenu are skipped; if no other qualifies, the search
				// ends where it began.
				next = (next + (step < 0 ? -1 : 1) + count) % count;
				if (ItemAt(next)->Submenu() != nullptr && ItemAt(next)->IsEnabled())
					break;
			}
			OpenMenu(next);
			break;
		}
		default:
			BMenu::MessageReceived(message);
	}
}

/*
 * Keeps a tree of menus and items, and lays out and draws one menu of it. Links run both ways: an
 * item knows its menu through fSuper, and a submenu its item through fSuperitem, which lets a
 * change anywhere climb to the top menu. There ItemsChanged lays out and redraws. MenuLook
 * computes the frames, which are stored in the items and later read for drawing and hit testing,
 * so layout has to come before both.
 */
#include "interface/Menu.h"

#include <cstring>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/MenuItem.h"
#include "interface/MenuLook.h"
#include "interface/SeparatorItem.h"

BMenu::BMenu(const char* name, menu_layout layout)
	: BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout)
{
}

BMenu::BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout)
	: BView(frame, name, resizingMode, flags), fLayout(layout)
{
}

BMenu::~BMenu()
{
	// Items go without telling anyone: the menu that would hear of it is going too.
	for (auto& item : fItems)
		item->fSuper = nullptr;
}

BMenu* BMenu::Supermenu() const
{
	return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr;
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	// An item that already has a menu is refused, since two menus would both delete it. An index
	// equal to CountItems() appends.
	if (item == nullptr || item->fSuper != nullptr || index < 0 || index > CountItems())
		return false;
	item->fSuper = this;
	if (item->fSubmenu != nullptr)
		item->fSubmenu->fSuperitem = item;
	fItems.insert(fItems.begin() + index, std::unique_ptr<BMenuItem>(item));
	NotifyChanged();
	return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
	// A submenu can hang on one item only, and a menu cannot be put directly into itself. The
	// checks come before the new item is made, so a refusal leaves nothing to free.
	if (submenu == nullptr || submenu->fSuperitem != nullptr || submenu == this)
		return false;
	return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return nullptr;
	// The pointer is released before the erase, which would otherwise delete the item the caller
	// is about to receive.
	BMenuItem* item = fItems[index].release();
	fItems.erase(fItems.begin() + index);
	item->fSuper = nullptr;
	// With three items and the last (2) highlighted, a removal leaves two, so 2 is past the end
	// and the highlight goes.
	if (fHighlighted >= CountItems())
		fHighlighted = -1;
	NotifyChanged();
	return item;
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	// NULL or an item of another menu gives -1 and removes nothing. On true the caller owns the
	// item.
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) != nullptr;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	return index >= 0 && index < CountItems() ? fItems[index].get() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
	for (int32 i = 0; i < CountItems(); i++) {
		if (fItems[i].get() == item)
			return i;
	}
	return -1;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	// An item is tested before its submenu, and its submenu before the next item, so the first
	// match in reading order wins. Separators are passed over.
	for (const auto& item : fItems) {
		if (!item->IsSeparator() && std::strcmp(item->Label(), label) == 0)
			return item.get();
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = item->Submenu()->FindItem(label))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	for (const auto& item : fItems) {
		if (item->Message() != nullptr && item->Message()->what == command)
			return item.get();
		if (item->Submenu() != nullptr) {
			if (BMenuItem* found = item->Submenu()->FindItem(command))
				return found;
		}
	}
	return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
	// Looks at this menu's own items and does not go down into submenus.
	for (const auto& item : fItems) {
		if (item->IsMarked())
			return item.get();
	}
	return nullptr;
}

void BMenu::NotifyChanged()
{
	// Only the top menu hears of the change; ItemsChanged is not called on the menus passed on the
	// way up.
	BMenu* top = this;
	while (top->Supermenu() != nullptr)
		top = top->Supermenu();
	top->ItemsChanged();
}

void BMenu::ItemsChanged()
{
	// Nothing to lay out or redraw outside a window; AttachedToWindow does the layout later.
	if (Window() == nullptr)
		return;
	LayoutItems();
	Invalidate();
}

void BMenu::LayoutItems()
{
	std::vector<MenuEntry> entries = MenuLook::EntriesOf(*this);
	std::vector<BRect> frames = fLayout == B_ITEMS_IN_ROW
		? MenuLook::LayoutRow(*this, entries, Bounds().Height() + 1)
		: MenuLook::LayoutColumn(*this, entries, nullptr);
	for (int32 i = 0; i < CountItems(); i++)
		fItems[i]->fFrame = frames[i];
}

void BMenu::SetItemFrame(BMenuItem* item, BRect frame)
{
	item->fFrame = frame;
}

int32 BMenu::ItemIndexAt(BPoint where) const
{
	for (int32 i = 0; i < CountItems(); i++) {
		// A separator is never hit, so a point on one gives -1, as does a point beside the items.
		if (!fItems[i]->IsSeparator() && fItems[i]->fFrame.Contains(where))
			return i;
	}
	return -1;
}

void BMenu::AttachedToWindow()
{
	if (fLayout == B_ITEMS_IN_COLUMN) {
		// A menu shown in place takes the size its column needs.
		BPoint size;
		MenuLook::LayoutColumn(*this, MenuLook::EntriesOf(*this), &size);
		// ResizeTo takes the distance between edges, one less than the pixels: a column 120 by 80
		// becomes 119 by 79.
		ResizeTo(size.x - 1, size.y - 1);
	}
	LayoutItems();
	BView::AttachedToWindow();
}

void BMenu::Draw(BRect /*updateRect*/)
{
	std::vector<MenuEntry> entries = MenuLook::EntriesOf(*this);
	std::vector<BRect> frames;
	for (const auto& item : fItems)
		frames.push_back(item->fFrame);
	if (fLayout == B_ITEMS_IN_ROW)
		MenuLook::DrawRow(*this, entries, frames, fHighlighted);
	else
		MenuLook::DrawColumn(*this, entries, frames, fHighlighted);
}

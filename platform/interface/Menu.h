// A list of menu items laid out in a row (a menu bar) or a column (a menu that pops up from the
// bar). A menu owns its items, and an item owns its submenu.
#pragma once

#include <memory>
#include <vector>

#include "interface/View.h"

#include "interface/Forward.h"

enum menu_layout : uint32 {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN = 1,
};

class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	~BMenu() override;

	// Adding takes ownership; false (and nothing owned) for NULL or an item held elsewhere.
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	// Adds an item that opens `submenu`, labelled with the submenu's name.
	bool AddItem(BMenu* submenu);
	bool AddSeparatorItem();
	// Removing hands the item back to the caller.
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItem(BMenuItem* item);

	BMenuItem* ItemAt(int32 index) const;
	int32 CountItems() const { return int32(fItems.size()); }
	int32 IndexOf(const BMenuItem* item) const;
	// Searches this menu and its submenus, depth first.
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* FindMarked() const;

	menu_layout Layout() const { return fLayout; }
	BMenu* Supermenu() const;
	BMenuItem* Superitem() const { return fSuperitem; }

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;

protected:
	BMenu(BRect frame, const char* name, uint32 resizingMode, uint32 flags, menu_layout layout);

	// Called on the top menu whenever an item anywhere below it was added, removed or changed.
	virtual void ItemsChanged();
	// Lays the items out in the menu's font and records their frames.
	void LayoutItems();
	// The item under a point, or -1.
	int32 ItemIndexAt(BPoint where) const;
	// Records where an item lies, for a menu shown somewhere else (in a pop-up).
	static void SetItemFrame(BMenuItem* item, BRect frame);
	// The item shown highlighted, or -1.
	int32 fHighlighted = -1;

private:
	friend class BMenuItem;

	void NotifyChanged();

	std::vector<std::unique_ptr<BMenuItem>> fItems;
	menu_layout fLayout;
	BMenuItem* fSuperitem = nullptr;
};

// The bar of menus along the top of a window. Attached to a window it takes the window's width
// and the height its items need in its font, registers the shortcuts of every item with the
// window, and opens a menu as a pop-up window below the item clicked (which may reach beyond
// the window). An item is chosen by a click in the open menu, by releasing there a press that
// began on the bar, or with the keys; a click anywhere else closes the menu. The bar never takes
// the keyboard focus: keys keep going to the window.
#pragma once

#include "app/Messenger.h"
#include "interface/Menu.h"

class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	~BMenuBar() override;

	// The height, in pixels, that a bar needs for a font: the text's height and a margin, at
	// least kMinHeight.
	static float HeightFor(const BFont& font);
	// A bar is never thinner than this, so it stays an easy target with small fonts.
	static constexpr float kMinHeight = 20;

	// Opens the menu of item `index` (closing any other), or closes the open one with -1.
	void OpenMenu(int32 index);
	// The item whose menu is open, or -1.
	int32 OpenMenuIndex() const { return fHighlighted; }

	void AttachedToWindow() override;
	void DetachedFromWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MessageReceived(BMessage* message) override;
	void MakeFocus(bool focus = true) override;

protected:
	void ItemsChanged() override;

private:
	void FitToWindow();
	void RegisterShortcuts();
	void UnregisterShortcuts();
	bool HoldsItem(const BMenuItem* item) const;
	void InvokeFromMenu(BMessage* message);
	bool ReleasedOverMenu(BPoint where);
	void CloseMenu(bool giveBackKeyboard = true);
	void MenuClosed(bool giveBackKeyboard = true);

	bool fResizeToFit;
	BMessenger fMenuWindow;  // the open pop-up, when there is one
	BRect fMenuFrame;        // its frame, in screen coordinates
	int32 fMenuSerial = 0;   // tells replies of the current pop-up from stale ones
	struct Registered {
		uint32 key;
		uint32 modifiers;
	};
	std::vector<Registered> fShortcuts;
};

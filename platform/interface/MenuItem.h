// One entry of a menu: a label, the message it sends when chosen, an optional shortcut typed
// with the command key, a check mark, or a submenu that opens from it.
#pragma once

#include <string>

#include "app/Invoker.h"
#include "graphics/Rect.h"

#include "interface/Forward.h"

class BMenuItem : public BInvoker {
public:
	// Takes ownership of `message`. A shortcut is matched without regard to case and always
	// with the command key; `modifiers` names further keys it needs.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// An item that opens `submenu` (owned); its label is the submenu's name.
	explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	~BMenuItem() override;

	const char* Label() const { return fLabel.c_str(); }
	void SetLabel(const char* label);
	char Shortcut(uint32* modifiers = nullptr) const;
	void SetShortcut(char shortcut, uint32 modifiers);
	void SetMarked(bool marked);
	bool IsMarked() const { return fMarked; }
	void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	BMenu* Submenu() const { return fSubmenu; }
	BMenu* Menu() const { return fSuper; }  // the menu that holds the item
	// Where the item lies in its menu, in the menu's coordinates, as last laid out.
	BRect Frame() const { return fFrame; }

	// Sends a copy of the message, with "when", "source" and "index" added, to the item's
	// target; without a target set, to the window that holds the item's menu bar.
	status_t Invoke(BMessage* message = nullptr) override;

	virtual bool IsSeparator() const { return false; }

private:
	friend class BMenu;

	void Changed();

	std::string fLabel;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	bool fMarked = false;
	bool fEnabled = true;
	BMenu* fSubmenu = nullptr;
	BMenu* fSuper = nullptr;
	BRect fFrame;
};

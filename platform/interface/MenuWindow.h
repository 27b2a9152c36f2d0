// The pop-up window of an open menu. It shows a copy of the menu's entries, so its own thread
// never reads the items, and tells the menu bar what happened by message: an item chosen, the
// menu dismissed, a step to the neighbouring menu. Keys that are not for the menu close it and
// go back to the window that holds the bar.
#pragma once

#include <vector>

#include "app/Messenger.h"
#include "interface/Font.h"
#include "interface/MenuLook.h"
#include "interface/Window.h"

// Messages between a menu bar and its pop-up; every one carries "serial", the pop-up's number.
enum : uint32 {
	kMenuItemChosen = FourCC("gpMc"),     // "index": the item chosen
	kMenuDismissed = FourCC("gpMd"),      // closed without a choice
	kMenuSwitch = FourCC("gpMs"),         // "step": -1 for the menu to the left, 1 to the right
	kMenuClose = FourCC("gpMx"),          // from the bar: close without answering
	kMenuShortcut = FourCC("gpMk"),       // a shortcut of an item: "item" (pointer)
};

class MenuWindow : public BWindow {
public:
	// `frame` is in screen coordinates; `bar` hears the outcome; keys that are not for the
	// menu are handed to `owner`.
	MenuWindow(BRect frame, std::vector<MenuEntry> entries, const BFont& font, BMessenger bar,
		BMessenger owner, int32 serial);

	// Called by the pop-up's view, in this window's thread.
	void Choose(int32 index);
	void Dismiss();
	void Switch(int32 step);
	void HandBack(const BMessage& key);

	void MessageReceived(BMessage* message) override;
	void WindowActivated(bool active) override;

private:
	void Finish(BMessage* answer);

	BMessenger fBar;
	BMessenger fOwner;
	int32 fSerial;
	bool fFinished = false;
};

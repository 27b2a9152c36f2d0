/*
 * Keeps the state of one menu entry and turns a choice of it into a message. Setters that can
 * alter the layout report through Changed() to the menu that holds the item, while Invoke() sends
 * a stamped copy of the message to the item's own target or, failing that, to the window at the
 * root of the menu tree.
 */
#include "interface/MenuItem.h"

#include <chrono>

#include "app/Message.h"
#include "interface/Menu.h"
#include "interface/Window.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	: BInvoker(message, nullptr), fLabel(label ? label : ""), fShortcut(shortcut), fModifiers(modifiers)
{
}

// The name is copied once, here; a submenu that is null or has no name gives an empty label.
BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
	: BInvoker(message, nullptr), fLabel(submenu && submenu->Name() ? submenu->Name() : ""),
	  fSubmenu(submenu)
{
}

BMenuItem::~BMenuItem()
{
	delete fSubmenu;
}

void BMenuItem::Changed()
{
	if (fSuper != nullptr)
		fSuper->NotifyChanged();
}

void BMenuItem::SetLabel(const char* label)
{
	fLabel = label ? label : "";
	Changed();
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	fShortcut = shortcut;
	fModifiers = modifiers;
	Changed();
}

void BMenuItem::SetMarked(bool marked)
{
	if (marked == fMarked)
		return;
	fMarked = marked;
	// A mark shows only in the item's own menu; nothing else needs laying out again.
	if (fSuper != nullptr && fSuper->Window() != nullptr)
		fSuper->Invalidate();
}

void BMenuItem::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	Changed();
}

status_t BMenuItem::Invoke(BMessage* message)
{
	// Tested before the message is looked at, so a disabled item answers B_NOT_ALLOWED even when
	// it has nothing to send.
	if (!fEnabled)
		return B_NOT_ALLOWED;
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;

	// The fields are added to a copy, so repeated calls do not pile them up in the item's own
	// message or the caller's.
	BMessage copy(*source);
	auto now = std::chrono::steady_clock::now().time_since_epoch();
	copy.AddInt64("when", std::chrono::duration_cast<std::chrono::microseconds>(now).count());
	copy.AddPointer("source", this);
	copy.AddInt32("index", fSuper != nullptr ? fSuper->IndexOf(this) : -1);
	if (Messenger().IsValid())
		return BInvoker::Invoke(&copy);

	// No target of its own: the window that holds the menu tree.
	BMenu* top = fSuper;
	// Only the root's window is asked: an item two submenus deep climbs twice before Window() is
	// called.
	while (top != nullptr && top->Supermenu() != nullptr)
		top = top->Supermenu();
	BWindow* window = top != nullptr ? top->Window() : nullptr;
	if (window == nullptr)
		return B_BAD_HANDLER;
	return window->PostMessage(&copy, window);
}

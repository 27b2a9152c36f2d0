#include "interface/MenuWindow.h"

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/View.h"
#include "support/AppDefs.h"

namespace {

// The view that fills a menu's pop-up window: it draws the entries, follows the mouse with
// its highlight and works the keyboard.
class MenuPopupView : public BView {
public:
	MenuPopupView(BRect frame, std::vector<MenuEntry> entries, const BFont& font)
		: BView(frame, "menu", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fEntries(std::move(entries))
	{
		SetFont(&font);
		fFrames = MenuLook::LayoutColumn(*this, fEntries, nullptr);
	}

	void Draw(BRect /*updateRect*/) override
	{
		MenuLook::DrawColumn(*this, fEntries, fFrames, fHighlighted);
	}

	void MouseMoved(BPoint where, uint32 transit, const BMessage* /*dragMessage*/) override
	{
		Highlight(transit == B_EXITED_VIEW ? -1 : Selectable(IndexAt(where)));
	}

	void MouseDown(BPoint where) override
	{
		fPressed = true;
		Highlight(Selectable(IndexAt(where)));
	}

	void MouseUp(BPoint where) override
	{
		// Only a click that began here chooses: the release of the click that opened the menu
		// must not pick whatever lies under it.
		if (!fPressed)
			return;
		fPressed = false;
		int32 index = Selectable(IndexAt(where));
		if (index >= 0)
			Menu()->Choose(index);
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		const BMessage* message = Window()->CurrentMessage();
		int32 modifiers = 0;
		if (message != nullptr)
			message->FindInt32("modifiers", &modifiers);
		if (numBytes == 1 && (modifiers & B_COMMAND_KEY) == 0 && HandleMenuKey(bytes[0]))
			return;
		if (message != nullptr)
			Menu()->HandBack(*message);
	}

private:
	MenuWindow* Menu() { return static_cast<MenuWindow*>(Window()); }

	bool HandleMenuKey(char key)
	{
		switch (key) {
			case B_UP_ARROW: Highlight(Step(-1)); return true;
			case B_DOWN_ARROW: Highlight(Step(1)); return true;
			case B_LEFT_ARROW: Menu()->Switch(-1); return true;
			case B_RIGHT_ARROW: Menu()->Switch(1); return true;
			case B_ESCAPE: Menu()->Dismiss(); return true;
			case B_ENTER:
			case B_SPACE:
				if (fHighlighted >= 0)
					Menu()->Choose(fHighlighted);
				return true;
			default: return false;
		}
	}

	int32 IndexAt(BPoint where) const
	{
		for (size_t i = 0; i < fFrames.size(); i++) {
			if (fFrames[i].Contains(where))
				return int32(i);
		}
		return -1;
	}

	int32 Selectable(int32 index) const
	{
		if (index < 0 || index >= int32(fEntries.size()))
			return -1;
		const MenuEntry& e = fEntries[index];
		return e.separator || !e.enabled ? -1 : index;
	}

	// The next selectable entry from the highlight in a direction, wrapping round.
	int32 Step(int32 direction) const
	{
		int32 count = int32(fEntries.size());
		int32 at = fHighlighted;
		if (at < 0)
			at = direction > 0 ? -1 : count;
		for (int32 tried = 0; tried < count; tried++) {
			at = (at + direction + count) % count;
			if (Selectable(at) >= 0)
				return at;
		}
		return fHighlighted;
	}

	void Highlight(int32 index)
	{
		if (index == fHighlighted)
			return;
		fHighlighted = index;
		Invalidate();
	}

	std::vector<MenuEntry> fEntries;
	std::vector<BRect> fFrames;
	int32 fHighlighted = -1;
	bool fPressed = false;
};

}  // namespace

MenuWindow::MenuWindow(BRect frame, std::vector<MenuEntry> entries, const BFont& font,
	BMessenger bar, BMessenger owner, int32 serial)
	: BWindow(frame, "menu", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		  B_POPUP_MENU_WINDOW | B_NOT_RESIZABLE | B_NOT_MOVABLE),
	  fBar(bar),
	  fOwner(owner),
	  fSerial(serial)
{
	BRect inside = Bounds();
	auto* view = new MenuPopupView(inside, std::move(entries), font);
	AddChild(view);
	view->MakeFocus(true);
}

void MenuWindow::Finish(BMessage* answer)
{
	if (fFinished)
		return;
	fFinished = true;
	if (answer != nullptr) {
		answer->AddInt32("serial", fSerial);
		fBar.SendMessage(answer);
	}
	PostMessage(B_QUIT_REQUESTED);
}

void MenuWindow::Choose(int32 index)
{
	BMessage answer(kMenuItemChosen);
	answer.AddInt32("index", index);
	Finish(&answer);
}

void MenuWindow::Dismiss()
{
	BMessage answer(kMenuDismissed);
	Finish(&answer);
}

void MenuWindow::Switch(int32 step)
{
	if (fFinished)
		return;
	// The bar opens the neighbour and closes this pop-up itself.
	BMessage answer(kMenuSwitch);
	answer.AddInt32("step", step);
	answer.AddInt32("serial", fSerial);
	fBar.SendMessage(&answer);
}

void MenuWindow::HandBack(const BMessage& key)
{
	Dismiss();
	BMessage copy(key);
	fOwner.SendMessage(&copy);
}

void MenuWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMenuClose:
			Finish(nullptr);
			break;
		case B_KEY_DOWN:
			// No view took the key: it is not for the menu.
			HandBack(*message);
			break;
		default:
			BWindow::MessageReceived(message);
	}
}

void MenuWindow::WindowActivated(bool active)
{
	// A click anywhere else takes the activation away: the menu closes.
	if (!active)
		Dismiss();
	BWindow::WindowActivated(active);
}

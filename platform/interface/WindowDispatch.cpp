// A window's handling of messages: keys and shortcuts, the mouse, the display's reports, and
// drawing its damage when the queue reaches the update.
#include <cairo.h>

#include <cctype>
#include <cstring>

#include "app/Message.h"
#include "app/Messenger.h"
#include "display/Display.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowEvents.h"
#include "interface/WindowPort.h"
#include "support/AppDefs.h"

namespace {

// The modifiers that tell one shortcut from another. Shift is not among them: shortcuts match
// letters without regard to case.
constexpr uint32 kShortcutModifiers = B_COMMAND_KEY | B_OPTION_KEY;

// Only ASCII is folded: 'C' (0x43) becomes 'c' (0x63), while a code of 0x80 or more comes back
// unchanged, because tolower is undefined for an int beyond the range of unsigned char.
uint32 FoldKey(uint32 key)
{
	return key < 0x80 ? uint32(std::tolower(int(key))) : key;
}

}  // namespace

// A case that returns has consumed the message; one that breaks hands it to BLooper, as happens to
// mouse messages addressed to a handler other than the window.
void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
		case kMsgWindowUpdate:
			// Cleared before drawing, so that an Invalidate made while drawing posts another
			// update instead of counting on the message that has just left the queue.
			fPort->updatePosted = false;
			DrawUpdate();
			return;
		case B_KEY_DOWN:
			HandleKey(message, handler);
			return;
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
			if (handler == this) {
				HandleMouse(message);
				return;
			}
			break;
		case kMsgFoldedEvent: {
			int64 serial = 0;
			display::Event latest;
			BMessage built;
			// The message holds only a serial; the event is taken now, at its newest, and its
			// rebuilt message runs through this same switch. A serial with nothing waiting is
			// ignored.
			if (message->FindInt64("serial", &serial) == B_OK
				&& fPort->folding->Take(uint64(serial), &latest)
				&& display_event_message(latest, &built))
				DispatchMessage(&built, handler);
			return;
		}
		case B_MOUSE_WHEEL_CHANGED:
			// To the view under the pointer, which hands it up to the scroll view around it.
			if (handler == this) {
				BPoint where = fMouseWhere;
				message->FindPoint("where", &where);
				BView* target = fTop->ViewAt(where);
				// With nothing but the top view under the pointer, the wheel goes to the focus
				// view; without a focus it falls through to BLooper.
				if (target == fTop.get())
					target = fFocus;
				if (target != nullptr) {
					target->MessageReceived(message);
					return;
				}
			}
			break;
		case kMsgUserResized:
			HandleUserResize(message);
			return;
		case kMsgUserMoved: {
			int32 left = 0, top = 0;
			message->FindInt32("left", &left);
			message->FindInt32("top", &top);
			ApplyPosition(BPoint(float(left), float(top)), true);
			return;
		}
		case B_WINDOW_ACTIVATED: {
			bool active = false;
			message->FindBool("active", &active);
			// The hook runs before fActive changes, so during it fActive still holds the previous
			// state.
			WindowActivated(active);
			fActive = active;
			return;
		}
		case B_ZOOM:
			Zoom();
			return;
		default:
			break;
	}
	BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message)
{
	// Keys that reach the window itself stop here: nothing above it takes them.
	if (message->what == B_KEY_DOWN || message->what == B_KEY_UP)
		return;
	BLooper::MessageReceived(message);
}

// Keys.

void BWindow::HandleKey(BMessage* message, BHandler* handler)
{
	const char* bytes = "";
	message->FindString("bytes", &bytes);
	int32 length = int32(strlen(bytes));
	// A key addressed to a particular handler goes straight there, skipping both the shortcuts and
	// the focus view.
	if (handler != this && handler != nullptr) {
		if (BView* view = dynamic_cast<BView*>(handler)) {
			view->KeyDown(bytes, length);
			return;
		}
		handler->MessageReceived(message);
		return;
	}
	// Shortcuts come before the focus view, which therefore never gets the KeyDown of a key that a
	// shortcut took.
	if (HandleShortcut(message))
		return;
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, length);
	else
		MessageReceived(message);
}

bool BWindow::HandleShortcut(BMessage* message)
{
	int32 mods = 0, raw = 0;
	message->FindInt32("modifiers", &mods);
	if ((uint32(mods) & B_COMMAND_KEY) == 0)
		return false;
	const char* bytes = "";
	message->FindString("bytes", &bytes);
	// Without a raw character the first byte stands in, 0 for an empty string. The uint8 cast
	// keeps a byte such as 0xC3 at 195 where char is signed.
	if (message->FindInt32("raw_char", &raw) != B_OK || raw == 0)
		raw = uint8(bytes[0]);
	uint32 key = FoldKey(uint32(raw));
	for (const Shortcut& s : fShortcuts) {
		// Command is added to the stored side and the mask drops all but Command and Option, so
		// Command+Shift+C triggers a shortcut stored for 'c' with no modifiers.
		if (FoldKey(s.key) != key
			|| ((s.modifiers | B_COMMAND_KEY) & kShortcutModifiers) != (uint32(mods) & kShortcutModifiers))
			continue;
		// The stored message stays untouched for the next press. The loop is left right after the
		// dispatch, since what runs there may add or remove shortcuts and so invalidate the
		// iteration.
		BMessage copy(*s.message);
		BHandler* target = s.target != nullptr ? s.target : this;
		// Handled at once, so that keys typed after the shortcut come after what it does.
		if (target->Looper() == this)
			DispatchMessage(&copy, target);
		else
			(void)BMessenger(target).SendMessage(&copy, static_cast<BHandler*>(nullptr), bigtime_t(0));  // the target's queue decides
		return true;
	}
	return false;
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	AddShortcut(key, modifiers, message, this);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	// From here the window owns the message, even if the push below throws. A null message has
	// returned earlier, leaving an existing shortcut for the key in place.
	std::unique_ptr<BMessage> owned(message);
	// An equal shortcut goes first: HandleShortcut stops at the first match, so an older entry
	// would hide the new one.
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(Shortcut{key, modifiers | B_COMMAND_KEY, std::move(owned), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	uint32 mods = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
	// Equality is the same as in HandleShortcut, so removing 'C' with Shift also removes 'c'
	// without it. Erasing an entry deletes its message.
	std::erase_if(fShortcuts, [&](const Shortcut& s) {
		return FoldKey(s.key) == FoldKey(key) && (s.modifiers & kShortcutModifiers) == mods;
	});
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	uint32 mods = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
	for (const Shortcut& s : fShortcuts)
		if (FoldKey(s.key) == FoldKey(key) && (s.modifiers & kShortcutModifiers) == mods)
			return true;
	return false;
}

// The mouse.

BView* BWindow::MouseTarget(BPoint where)
{
	// A capturing view gets the mouse wherever the pointer is. Otherwise the top view counts as no
	// target, and callers must expect null.
	if (fMouseCapture != nullptr)
		return fMouseCapture;
	BView* hit = fTop->ViewAt(where);
	return hit == fTop.get() ? nullptr : hit;
}

void BWindow::HandleMouse(BMessage* message)
{
	BPoint where;
	int32 buttons = 0;
	message->FindPoint("where", &where);
	message->FindInt32("buttons", &buttons);
	fMouseWhere = where;
	fMouseButtons = uint32(buttons);
	BView* target = MouseTarget(where);
	switch (message->what) {
		case B_MOUSE_DOWN:
			if (target != nullptr)
				target->MouseDown(target->ConvertFromWindow(where));
			break;
		case B_MOUSE_UP:
			// The target was looked up before this reset, so the view that held the capture still
			// receives the release.
			fMouseCapture = nullptr;
			if (target != nullptr)
				target->MouseUp(target->ConvertFromWindow(where));
			break;
		case B_MOUSE_MOVED: {
			// Crossing into another view sends an exit to the old one and an entry to the new one,
			// with no further move for this event. During a capture fMouseOver stays as it was, so
			// the crossing is reported by the first move after the release.
			if (fMouseOver != target && fMouseCapture == nullptr) {
				if (fMouseOver != nullptr)
					fMouseOver->MouseMoved(fMouseOver->ConvertFromWindow(where), B_EXITED_VIEW, nullptr);
				fMouseOver = target;
				if (target != nullptr)
					target->MouseMoved(target->ConvertFromWindow(where), B_ENTERED_VIEW, nullptr);
				break;
			}
			if (target != nullptr) {
				// A capturing view can be the target with the pointer elsewhere, hence the test
				// for B_OUTSIDE_VIEW.
				bool inside = target->VisibleInWindow().Contains(where);
				target->MouseMoved(target->ConvertFromWindow(where),
					inside ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, nullptr);
			}
			break;
		}
	}
}

// Damage and updates.

void BWindow::Invalidate(BRect windowRect)
{
	// BRect's width is right minus left: a frame from 0 to 99 has width 99 but covers 100 pixels.
	display::PixelRect r = pixels_in_window(windowRect, int32(fFrame.Width()) + 1,
		int32(fFrame.Height()) + 1);
	if (r.IsEmpty())
		return;
	fPort->damage = display::Union(fPort->damage, r);
	// One update message serves all the damage gathered until it is handled; a failed post clears
	// the flag so that a later Invalidate tries again.
	if (!fPort->updatePosted) {
		fPort->updatePosted = true;
		// Queued behind what is waiting, so the update is drawn when the queue gets to it.
		if (PostMessage(kMsgWindowUpdate) != B_OK)
			fPort->updatePosted = false;
	}
}

void BWindow::UpdateIfNeeded()
{
	// Draws at once. An update message still in the queue then finds the damage empty and does
	// nothing, unless more was added meanwhile.
	DrawUpdate();
}

void BWindow::DrawUpdate()
{
	// Taken and emptied before drawing, so damage added by the drawing itself is kept for the next
	// update.
	display::PixelRect damage = fPort->damage;
	fPort->damage = display::PixelRect{};
	if (damage.IsEmpty())
		return;
	cairo_t* cr = fPort->Begin(damage);
	// BRect edges are inclusive: x 10 with width 5 gives a right edge of 14.
	BRect area(damage.x, damage.y, damage.x + damage.width - 1, damage.y + damage.height - 1);
	fPort->inUpdate = true;
	fTop->DrawTree(area, cr);
	fPort->inUpdate = false;
	fPort->End(cr);
	display::PixelRect shown = display::Intersect(fPort->presentedAhead, damage);
	fPort->presentedAhead = display::PixelRect{};
	display::Display* d = display::Display::Get();
	if (d == nullptr)
		return;
	if (shown.IsEmpty()) {
		d->Present(fPort->id, damage);
		return;
	}
	// The display presented a drawing made ahead there: the rest of the damage, in the bands
	// above and below it and the strips beside it.
	int32 right = damage.x + damage.width, bottom = damage.y + damage.height;
	// For damage of 100x100 at (0, 0) and shown of 40x50 at (20, 30), the four calls cover 100x30
	// above, 100x20 below, 20x50 on the left and 40x50 on the right. With the 2,000 pixels already
	// shown that makes all 10,000, none presented twice.
	int32 shownRight = shown.x + shown.width, shownBottom = shown.y + shown.height;
	d->Present(fPort->id, display::PixelRect{damage.x, damage.y, damage.width, shown.y - damage.y});
	d->Present(fPort->id, display::PixelRect{damage.x, shownBottom, damage.width, bottom - shownBottom});
	d->Present(fPort->id, display::PixelRect{damage.x, shown.y, shown.x - damage.x, shown.height});
	d->Present(fPort->id, display::PixelRect{shownRight, shown.y, right - shownRight, shown.height});
}

// Turning the display's input events into the messages a window handles.
#pragma once

#include <map>
#include <mutex>

#include "app/Messenger.h"
#include "display/DisplayTypes.h"
#include "support/SupportDefs.h"

// Messages between the display and a window's own handling; no program sees them.
enum : uint32 {
	kMsgWindowUpdate = FourCC("gpUp"),  // draw the pending damage
	kMsgUserResized = FourCC("gpRs"),   // "width", "height": the new size in pixels
	kMsgUserMoved = FourCC("gpMv"),     // "left", "top": the new place in pixels
	kMsgFoldedEvent = FourCC("gpFo"),   // "serial": the latest of a burst, see event_folding
};

// Mouse moves and resizes come in bursts faster than a busy window handles them (a dragged
// thumb scrolls and redraws a picture each time). While one of them waits in the window's
// queue, the next of its kind replaces it there, so the window handles only the latest and
// never lags behind the pointer. Any other input closes the burst, so the order of moves,
// clicks and keys stays as it was.
class event_folding {
public:
	// On the display thread: true when `event` was folded into one still waiting (nothing
	// to post); else, for a foldable event, `*serial` names the new burst to post.
	bool Fold(const display::Event& event, uint64* serial);
	// A burst whose message could not be posted.
	void Drop(uint64 serial);
	// On the window's thread: the latest event of the burst (false when there is none).
	bool Take(uint64 serial, display::Event* event);

private:
	std::mutex fLock;
	std::map<uint64, display::Event> fWaiting;
	uint64 fOpenMove = 0, fOpenResize = 0;  // the bursts still taking events, or 0
	uint64 fNextSerial = 1;
};

// Builds the message for one event and posts it to `window`, on the display thread. Never
// blocks: a window whose queue is full loses that one event. Mouse moves and resizes are
// folded through `folding`.
void post_display_event(const BMessenger& window, const display::Event& event,
	event_folding& folding);
// The message for one event (false for an event that makes none).
bool display_event_message(const display::Event& event, BMessage* message);

// Turning the display's input events into the messages a window handles.
#pragma once

#include "app/Messenger.h"
#include "display/DisplayTypes.h"
#include "support/SupportDefs.h"

// Messages between the display and a window's own handling; no program sees them.
enum : uint32 {
	kMsgWindowUpdate = FourCC("gpUp"),  // draw the pending damage
	kMsgUserResized = FourCC("gpRs"),   // "width", "height": the new size in pixels
	kMsgUserMoved = FourCC("gpMv"),     // "left", "top": the new place in pixels
};

// Builds the message for one event and posts it to `window`, on the display thread. Never
// blocks: a window whose queue is full loses that one event.
void post_display_event(const BMessenger& window, const display::Event& event);

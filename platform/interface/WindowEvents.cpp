/*
 * Each display event becomes a BMessage chosen by its kind, with the fields the window's dispatch
 * reads back. Mouse moves and resizes take a detour: the event waits in a map, only its serial is
 * posted, and the window swaps the serial for the newest event when it gets there. The display
 * thread fills that map and the window's thread empties it, so every access holds the lock.
 */
#include "interface/WindowEvents.h"

#include <atomic>
#include <cstdlib>

#include "app/Message.h"
#include "graphics/Point.h"
#include "interface/InterfaceDefs.h"
#include "storage/EntryRef.h"
#include "support/AppDefs.h"

namespace {

// Written by key, mouse-down and wheel events as their messages are built; atomic because
// modifiers() may be called on another thread.
std::atomic<uint32> gModifiers{0};

void AddPointer(BMessage& m, const display::Event& e)
{
	m.AddPoint("where", BPoint(e.x, e.y));
	m.AddInt32("buttons", int32(e.buttons));
	m.AddInt32("modifiers", int32(e.modifiers));
	m.AddInt64("when", 0);
}

bool BuildMessage(const display::Event& e, BMessage* m)
{
	using display::EventKind;
	switch (e.kind) {
		case EventKind::kKeyDown:
		case EventKind::kKeyUp:
			m->what = e.kind == EventKind::kKeyDown ? B_KEY_DOWN : B_KEY_UP;
			m->AddString("bytes", e.bytes);
			m->AddInt32("key", e.key);
			m->AddInt32("modifiers", int32(e.modifiers));
			m->AddInt32("raw_char", e.rawChar);
			if (e.repeat)
				m->AddInt32("be:key_repeat", 1);
			gModifiers = e.modifiers;
			return true;
		case EventKind::kMouseDown:
			m->what = B_MOUSE_DOWN;
			AddPointer(*m, e);
			m->AddInt32("clicks", e.clicks);
			gModifiers = e.modifiers;
			return true;
		case EventKind::kMouseUp:
			m->what = B_MOUSE_UP;
			AddPointer(*m, e);
			return true;
		case EventKind::kMouseMoved:
			m->what = B_MOUSE_MOVED;
			AddPointer(*m, e);
			return true;
		case EventKind::kMouseWheel:
			m->what = B_MOUSE_WHEEL_CHANGED;
			m->AddFloat("be:wheel_delta_x", e.wheelX);
			m->AddFloat("be:wheel_delta_y", e.wheelY);
			AddPointer(*m, e);
			gModifiers = e.modifiers;
			return true;
		case EventKind::kDrop: {
			m->what = B_SIMPLE_DATA;
			// Paths that give no ref are skipped, and a drop left with no refs makes no message.
			for (const std::string& path : e.paths) {
				entry_ref ref;
				if (get_ref_for_path(path.c_str(), &ref) == B_OK)
					m->AddRef("refs", &ref);
			}
			return m->HasRef("refs");
		}
		case EventKind::kCloseRequested: m->what = B_QUIT_REQUESTED; return true;
		case EventKind::kMoved:
			m->what = kMsgUserMoved;
			m->AddInt32("left", e.left);
			m->AddInt32("top", e.top);
			return true;
		case EventKind::kResized:
			m->what = kMsgUserResized;
			m->AddInt32("width", e.width);
			m->AddInt32("height", e.height);
			return true;
		case EventKind::kActivated:
			m->what = B_WINDOW_ACTIVATED;
			m->AddBool("active", e.active);
			return true;
		case EventKind::kZoomRequested: m->what = B_ZOOM; return true;
	}
	return false;
}

}  // namespace

bool event_folding::Fold(const display::Event& event, uint64* serial)
{
	using display::EventKind;
	std::lock_guard<std::mutex> hold(fLock);
	// A click sets both open serials to 0, so the next move starts a new burst queued behind the
	// click. Events already waiting stay in the map for their own messages.
	bool move = event.kind == EventKind::kMouseMoved, resize = event.kind == EventKind::kResized;
	// A move and a resize do not order each other: neither closes the other's burst.
	if (!resize)
		fOpenMove = move ? fOpenMove : 0;
	if (!move)
		fOpenResize = resize ? fOpenResize : 0;
	if (!move && !resize)
		return false;
	uint64& open = move ? fOpenMove : fOpenResize;
	// Overwriting keeps the burst's place in the queue, and true tells the caller to post nothing.
	if (open != 0) {
		fWaiting[open] = event;
		return true;
	}
	// Serials start at 1, leaving 0 to mean none. Move, move, click, move gives serial 1 for the
	// first two and 2 for the last.
	open = fNextSerial++;
	fWaiting[open] = event;
	*serial = open;
	return false;
}

void event_folding::Drop(uint64 serial)
{
	std::lock_guard<std::mutex> hold(fLock);
	// Left open, the burst would swallow later moves or resizes, with no message in the queue to
	// deliver them.
	fWaiting.erase(serial);
	if (fOpenMove == serial)
		fOpenMove = 0;
	if (fOpenResize == serial)
		fOpenResize = 0;
}

bool event_folding::Take(uint64 serial, display::Event* event)
{
	std::lock_guard<std::mutex> hold(fLock);
	auto it = fWaiting.find(serial);
	if (it == fWaiting.end())
		return false;
	*event = it->second;
	fWaiting.erase(it);
	// Its message is used up, so the burst must close. The comparison matters because a newer
	// burst may be open by now.
	if (fOpenMove == serial)
		fOpenMove = 0;
	if (fOpenResize == serial)
		fOpenResize = 0;
	return true;
}

bool display_event_message(const display::Event& event, BMessage* message)
{
	return BuildMessage(event, message);
}

void post_display_event(const BMessenger& window, const display::Event& event,
	event_folding& folding)
{
	uint64 serial = 0;
	if (folding.Fold(event, &serial))
		return;
	BMessage message;
	if (serial != 0) {
		message.what = kMsgFoldedEvent;
		message.AddInt64("serial", int64(serial));
	} else if (!BuildMessage(event, &message))
		return;
	// A full queue loses this one event.
	if (window.SendMessage(&message, static_cast<BHandler*>(nullptr), bigtime_t(0)) != B_OK
		&& serial != 0)
		folding.Drop(serial);
}

uint32 modifiers()
{
	return gModifiers.load();
}

// A window: a looper with a tree of views, shown on a screen through the display thread.
//
// A window is built hidden; its thread starts at the first Show. Its frame is the content area
// in screen coordinates. Extents (ResizeTo, SetSizeLimits) are floats: the window's pixel size
// is each extent rounded to the nearest whole number plus one, and Bounds and Frame report the
// rounded extents. Size limits and zoom limits are kept exactly as given; ResizeTo and the
// user's resizing stay within the size limits.
//
// Keys: a B_KEY_DOWN carries "bytes" (string), "key", "modifiers" and "raw_char" (int32). One
// held with the command key (Ctrl) that matches a shortcut (letters without regard to case)
// goes to the shortcut's target and no further. Otherwise it goes to the focus view's KeyDown,
// or to the window's MessageReceived when no view has the focus. A key posted to one of the
// window's views calls that view's KeyDown.
//
// Files dropped on the window arrive as B_SIMPLE_DATA with "refs"; the close box posts
// B_QUIT_REQUESTED to the window.
//
// Threads: before the first Show only the creating thread may touch the window; afterwards lock
// it (Lock/Unlock) around every call from another thread. Quit() deletes the window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Looper.h"
#include "graphics/Rect.h"
#include "interface/InterfaceDefs.h"

#include "app/Forward.h"
#include "interface/Forward.h"

struct window_port;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	// Deletes the views. Use Quit() rather than delete once the window has been shown.
	~BWindow() override;

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;
	void Quit() override;
	bool QuitRequested() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks: the window moved or changed size (by the program or the user).
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	// Moves the left top to `origin` and resizes to the extents, as one step: MoveTo's rule for
	// a place off every screen is applied at the new size. The zoom control calls it through
	// Zoom().
	virtual void Zoom(BPoint origin, float width, float height);
	// The zoom control: toggles between the frame before and the zoom limits cut to the screen.
	void Zoom();
	void SetZoomLimits(float maxWidth, float maxHeight);
	void GetZoomLimits(float* maxWidth, float* maxHeight) const;
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;

	// A place that is not finite, or that leaves the window wholly off every screen, is moved
	// so that the window's top left part lies on a screen.
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	// NaN or negative extents become 0, extents above kMaxExtent become kMaxExtent; the size
	// limits apply.
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	BRect Frame() const;
	BRect Bounds() const;
	BPoint ConvertToScreen(BPoint p) const;
	BPoint ConvertFromScreen(BPoint p) const;
	BRect ConvertToScreen(BRect r) const;
	BRect ConvertFromScreen(BRect r) const;

	void SetTitle(const char* title);
	const char* Title() const { return fTitle.c_str(); }
	window_type Type() const { return fType; }
	window_look Look() const { return fLook; }
	window_feel Feel() const { return fFeel; }
	uint32 Flags() const { return fFlags; }

	// Views. AddChild takes the view, runs its AttachedToWindow and places it at the end (or
	// before `before`).
	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* CurrentFocus() const { return fFocus; }

	// Shortcuts: a key with `modifiers` (B_COMMAND_KEY among them) whose character is `key`
	// (letters compared without regard to case) posts `message` (the window takes it) to
	// `target` (the window when NULL). Adding a key again replaces the earlier one.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;

	void Activate(bool active = true);
	bool IsActive() const { return fActive; }
	// Draws pending damage now instead of when the queue is idle. Call with the window locked.
	void UpdateIfNeeded();

	// Extents above this are cut to it: 32767 is the largest window side X11 accepts.
	static constexpr float kMaxExtent = 32766.0f;

protected:
	bool IsWindowLooper() const override { return true; }
	// Runs the shortcut registered for a key message; true when one took it. Subclasses (or
	// a menu bar through AddShortcut) may extend it.
	virtual bool HandleShortcut(BMessage* keyMessage);

private:
	friend class BView;
	friend struct window_port;
	friend struct window_testing;
	friend struct view_painter;

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		std::unique_ptr<BMessage> message;
		BHandler* target;
	};

	void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags);
	void SetFocus(BView* view);
	void ViewRemoved(BView* view);
	void Invalidate(BRect windowRect);
	void DrawUpdate();
	void ApplySize(float width, float height);
	// A place the program asks for is judged at the present size, or at the one given.
	void ApplyPosition(BPoint where, bool fromUser);
	void ApplyPosition(BPoint where, bool fromUser, float width, float height);
	void HandleUserResize(const BMessage* message);
	void HandleMouse(BMessage* message);
	void HandleKey(BMessage* message, BHandler* handler);
	BView* MouseTarget(BPoint windowPoint);
	void ClampToLimits(float* width, float* height) const;

	std::string fTitle;
	window_type fType = B_TITLED_WINDOW;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	BRect fFrame;  // content area, screen coordinates, extents rounded
	float fMinWidth = 0, fMaxWidth = kMaxExtent, fMinHeight = 0, fMaxHeight = kMaxExtent;
	float fMaxZoomWidth = kMaxExtent, fMaxZoomHeight = kMaxExtent;
	BRect fPreZoomFrame;  // for the zoom control's toggle; invalid when not zoomed
	bool fShown = false;    // Show() has run at least once
	int32 fShowLevel = 1;   // > 0: hidden
	bool fActive = false;
	std::unique_ptr<BView> fTop;  // the root of the view tree, as large as the window
	BView* fFocus = nullptr;
	BView* fMouseCapture = nullptr;
	BView* fMouseOver = nullptr;
	BPoint fMouseWhere;     // window coordinates
	uint32 fMouseButtons = 0;
	std::vector<Shortcut> fShortcuts;
	std::unique_ptr<window_port> fPort;
	// The size the display window was last given or reported (pixels) and the limits it was
	// last given: asking again for what it has costs the display round trips to the server.
	int32 fDisplayWidth = 0, fDisplayHeight = 0;
	int32 fDisplayLimits[4] = {-1, -1, -1, -1};
};

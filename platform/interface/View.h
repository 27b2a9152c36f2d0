// A view: a rectangle of a window that draws itself and takes input. Views form a tree under
// their window; a view's frame is in its parent's coordinates and its bounds in its own, which
// scrolling moves over the view's space.
//
// Threads: a view belongs to its window. Once the window is shown, call a view only with the
// window locked (its own hooks run so). Drawing calls draw into the window's offscreen picture
// and are shown with the window's next update; inside Draw they are clipped to the update.
//
// Ownership: a parent owns its children: AddChild takes the child, and a view deletes its
// children when it is deleted. RemoveChild gives the child back to the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Handler.h"
#include "graphics/GraphicsDefs.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "interface/Font.h"
#include "interface/InterfaceDefs.h"

#include "app/Forward.h"
#include "graphics/Forward.h"
#include "interface/Forward.h"

class BDrawingAhead;
struct view_painter;

class BView : public BHandler {
public:
	// Non-finite frame coordinates become 0; a frame whose extents are negative is empty.
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Hooks. The window calls them in its thread with its lock held.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	// `updateRect` is in the view's coordinates; drawing is clipped to it.
	virtual void Draw(BRect updateRect);
	virtual void FrameMoved(BPoint newPosition);
	// Called with the new extents when the frame's size changed and the view has B_FRAME_EVENTS.
	virtual void FrameResized(float newWidth, float newHeight);
	// The base does nothing: a key never goes back to the window from here.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	// `where` is in the view's coordinates. The message being handled (Window()->CurrentMessage())
	// carries "buttons", "clicks" and "modifiers".
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void MakeFocus(bool focus = true);
	virtual void WindowActivated(bool active);
	// Moves the bounds' left top to `where` (in the view's space); the scroll bars follow.
	virtual void ScrollTo(BPoint where);
	// The base passes what it does not handle to the next handler: the parent, or the window.
	void MessageReceived(BMessage* message) override;

	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	void ScrollBy(float dx, float dy);

	// The tree.
	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const { return int32(fChildren.size()); }
	BView* ChildAt(int32 index) const;
	BView* Parent() const { return fParent; }
	BView* FindView(const char* name) const;
	BWindow* Window() const { return fWindow; }

	// Geometry. Frame is in the parent's coordinates, Bounds in the view's own.
	BRect Frame() const;
	BRect Bounds() const;
	// Non-finite positions are ignored; sizes are clamped like a window's.
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode) { fResizingMode = mode; }
	uint32 Flags() const { return fFlags; }
	void SetFlags(uint32 flags) { fFlags = flags; }
	void Hide();
	void Show();
	bool IsHidden() const;

	BPoint ConvertToParent(BPoint p) const;
	BPoint ConvertFromParent(BPoint p) const;
	BRect ConvertToParent(BRect r) const;
	BRect ConvertFromParent(BRect r) const;
	// Window coordinates: the window's content area, left top (0, 0).
	BPoint ConvertToWindow(BPoint p) const;
	BPoint ConvertFromWindow(BPoint p) const;
	BRect ConvertToWindow(BRect r) const;
	BRect ConvertFromWindow(BRect r) const;
	BPoint ConvertToScreen(BPoint p) const;
	BPoint ConvertFromScreen(BPoint p) const;
	BRect ConvertToScreen(BRect r) const;
	BRect ConvertFromScreen(BRect r) const;

	// Colours. The view colour erases the view before Draw; B_TRANSPARENT_32_BIT erases nothing.
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(make_color(r, g, b, a)); }
	rgb_color ViewColor() const { return fViewColor; }
	void SetHighColor(rgb_color color) { fHighColor = color; }
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fHighColor = make_color(r, g, b, a); }
	rgb_color HighColor() const { return fHighColor; }
	void SetLowColor(rgb_color color) { fLowColor = color; }
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fLowColor = make_color(r, g, b, a); }
	rgb_color LowColor() const { return fLowColor; }
	void SetPenSize(float size);
	float PenSize() const { return fPenSize; }
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;

	// Damage: the area is drawn again with the window's next update. Coordinates are the view's.
	void Invalidate();
	void Invalidate(BRect rect);

	// Drawing, in the view's coordinates with the high colour. A rectangle covers the pixels
	// from left to right and top to bottom, both ends included; a line is one pen wide.
	void StrokeRect(BRect rect);
	void FillRect(BRect rect);
	void StrokeLine(BPoint start, BPoint end);
	void StrokeLine(BPoint end);  // from the pen location
	void StrokeRoundRect(BRect rect, float xRadius, float yRadius);
	void FillRoundRect(BRect rect, float xRadius, float yRadius);
	void StrokeEllipse(BRect rect);
	void FillEllipse(BRect rect);
	// Text with its baseline's left end at `where` (or at the pen location); the pen moves to
	// the text's end.
	void DrawString(const char* string, BPoint where);
	void DrawString(const char* string);
	void DrawString(const char* string, int32 length, BPoint where);
	void MovePenTo(BPoint where) { fPenLocation = where; }
	void MovePenTo(float x, float y) { fPenLocation = BPoint(x, y); }
	BPoint PenLocation() const { return fPenLocation; }
	// Scales `source` (bitmap pixels) onto `destination` (view coordinates): shrinking averages
	// the pixels it covers, enlarging is bilinear. Only the destination's pixels change: they
	// show the bitmap over the neutral backdrop, so the same call gives the same pixels however
	// the view was painted before. Where the source lies outside the bitmap the backdrop shows.
	// Rectangles or scales that are not finite, empty or zero draw nothing.
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap);

	// Drawing a bitmap ahead of need (interface/DrawingAhead.h). With the window locked: a
	// drawing of DrawBitmap(bitmap, source, destination) for the view where it stands now, to be
	// drawn without the lock; NULL when nothing of the view shows.
	std::unique_ptr<BDrawingAhead> BeginDrawingAhead(const BBitmap* bitmap, BRect source,
		BRect destination);
	// With the window locked: the window keeps the drawing (when it was drawn and the window
	// kept its size), for the view's next DrawBitmap of the same bitmap and rectangles.
	void FinishDrawingAhead(std::unique_ptr<BDrawingAhead> drawing);
	// The rectangle Draw is given when the whole view is drawn: its part inside the window in
	// whole pixels, in its own coordinates. Not valid when nothing of it shows.
	BRect WholeUpdateRect() const;

	// The scroll bars that target this view: NULL until a bar links itself here.
	BScrollBar* ScrollBar(orientation direction) const;
	// For BScrollBar: links (or with NULL unlinks) the bar of one orientation.
	void SetScrollBar(orientation direction, BScrollBar* bar);

	// Focus and the mouse.
	bool IsFocus() const;
	// B_POINTER_EVENTS: the view gets every mouse message until the buttons are released. A
	// mask without it ends such a hold early.
	void SetMouseEventMask(uint32 mask, uint32 options = 0);
	// The mouse as the window last heard of it, in the view's coordinates.
	void GetMouse(BPoint* location, uint32* buttons, bool checkMessageQueue = true);

private:
	friend class BWindow;
	friend struct view_painter;

	void AttachTo(BWindow* window);
	void DetachFrom();
	void ParentResized(float dw, float dh);
	void SetFrameInternal(BRect frame);
	// The part of the window this view shows, in window coordinates (clipped by its ancestors).
	BRect VisibleInWindow() const;
	BView* ViewAt(BPoint windowPoint);
	void DrawTree(BRect damageInWindow, void* cairoContext);

	BWindow* fWindow = nullptr;
	BView* fParent = nullptr;
	std::vector<BView*> fChildren;  // owned
	BRect fFrame;                   // in the parent's coordinates
	BPoint fScrollOffset;           // the bounds' left top
	uint32 fResizingMode;
	uint32 fFlags;
	bool fHidden = false;
	rgb_color fViewColor = {255, 255, 255, 255};
	rgb_color fHighColor = {0, 0, 0, 255};
	rgb_color fLowColor = {255, 255, 255, 255};
	float fPenSize = 1.0f;
	BPoint fPenLocation;
	BFont fFont;
	BScrollBar* fHorizontalBar = nullptr;
	BScrollBar* fVerticalBar = nullptr;
	void* fDrawContext = nullptr;  // the cairo context of the update being drawn, or NULL
	BRect fDrawUpdate;             // that update, in the view's coordinates
};

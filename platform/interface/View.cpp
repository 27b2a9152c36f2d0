/*
 * Keeps a tree of views and turns changes to it into damage and drawing. A changed frame, scroll
 * offset or visibility is worked out as a part of the window, clipped by the ancestors, and passed
 * to the window for its next update. Drawing calls each open a view_painter and draw nothing when
 * it has no cairo context. Coordinates are converted along the parent links to the topmost view,
 * whose space is the window's. Attaching and detaching run through whole subtrees, so handler
 * links and window pointers change together.
 */
#include "interface/View.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Message.h"
#include "graphics/Bitmap.h"
#include "interface/DrawingAhead.h"
#include "interface/Painter.h"
#include "interface/ScrollBar.h"
#include "interface/TextLayout.h"
#include "interface/ViewPainter.h"
#include "interface/Window.h"
#include "interface/WindowPort.h"

namespace {

float FiniteOr(float v, float fallback)
{
	return std::isfinite(v) ? v : fallback;
}

// A frame from outside: not-finite coordinates become 0, extents are kept drawable.
BRect SaneFrame(BRect f)
{
	// Left and top come first because a bad right or bottom falls back on them: (NaN, 5, infinity,
	// 20) becomes (0, 5, 0, 20). Negative extents pass through unchanged.
	f.left = FiniteOr(f.left, 0);
	f.top = FiniteOr(f.top, 0);
	f.right = FiniteOr(f.right, f.left);
	f.bottom = FiniteOr(f.bottom, f.top);
	f.right = std::min(f.right, f.left + BWindow::kMaxExtent);
	f.bottom = std::min(f.bottom, f.top + BWindow::kMaxExtent);
	return f;
}

float SaneExtent(float e)
{
	if (!std::isfinite(e))
		return e > 0 ? BWindow::kMaxExtent : -1;
	return std::min(e, BWindow::kMaxExtent);
}

// New position of one pair of edges under a resizing-mode nibble pair.
void FollowEdges(uint32 first, uint32 second, uint32 startCode, uint32 endCode, float delta,
	float* a, float* b)
{
	// With a delta of 10, an edge pair at 0 and 50 becomes 0 and 60 when only the second has
	// endCode, 10 and 60 when both have it, and 5 and 55 when both are centred. Other codes leave
	// an edge in place.
	auto moved = [&](uint32 code, float v) {
		if (code == endCode)
			return v + delta;
		if (code == 5)  // centre
			return v + delta / 2;
		return v;
	};
	float na = moved(first, *a), nb = moved(second, *b);
	(void)startCode;
	*a = na;
	*b = nb;
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fFrame(SaneFrame(frame)), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
	if (fWindow != nullptr && fParent == nullptr) {
		// The window's root: nothing above to unlink from.
	}
	// RemoveChild also detaches the subtree, so the loop below finds no window unless this is the
	// root. Derived overrides of the detach hooks no longer run for this view, since the derived
	// part is already destroyed.
	if (fParent != nullptr)
		fParent->RemoveChild(this);
	// Each child is taken off the list and loses its parent link before it is deleted; otherwise
	// its own destructor would call RemoveChild on the list being emptied.
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		fChildren.pop_back();
		child->fParent = nullptr;
		if (fWindow != nullptr)
			child->DetachFrom();
		delete child;
	}
	if (fHorizontalBar != nullptr)
		fHorizontalBar->SetTarget(nullptr);
	if (fVerticalBar != nullptr)
		fVerticalBar->SetTarget(nullptr);
}

// Hooks.

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}

void BView::MakeFocus(bool focus)
{
	if (fWindow == nullptr)
		return;
	if (focus)
		fWindow->SetFocus(this);
	else if (fWindow->CurrentFocus() == this)
		fWindow->SetFocus(nullptr);
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

// The tree.

void BView::AddChild(BView* child, BView* before)
{
	// A refused child stays with the caller, and nothing reports it. One that has a parent must be
	// removed there first, or two parents would delete it.
	if (child == nullptr || child == this || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	// A before that is NULL or not a child here gives end(), so the child is appended and comes
	// out on top.
	auto at = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(at, child);
	child->fParent = this;
	child->SetNextHandler(this);
	if (fWindow != nullptr) {
		child->AttachTo(fWindow);
		child->Invalidate();
	}
}

bool BView::RemoveChild(BView* child)
{
	auto it = std::find(fChildren.begin(), fChildren.end(), child);
	if (child == nullptr || it == fChildren.end())
		return false;
	if (fWindow != nullptr) {
		// The damage is taken while the parent link still stands, because VisibleInWindow clips
		// through it.
		fWindow->Invalidate(child->VisibleInWindow());
		child->DetachFrom();
	}
	fChildren.erase(it);
	child->fParent = nullptr;
	child->SetNextHandler(nullptr);
	return true;
}

bool BView::RemoveSelf()
{
	if (fParent != nullptr)
		return fParent->RemoveChild(this);
	return false;
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= int32(fChildren.size()))
		return nullptr;
	return fChildren[index];
}

BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	// The search is depth first, each child before its own children, and never tests this view's
	// own name. With duplicate names the first one reached is returned.
	for (BView* child : fChildren) {
		if (child->Name() != nullptr && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

void BView::AttachTo(BWindow* window)
{
	// The window and handler link are set before the hooks run, so a hook can already use
	// Window(). A view's AttachedToWindow runs before its children's, and its AllAttached after
	// theirs.
	fWindow = window;
	window->AddHandler(this);
	SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent) : window);
	AttachedToWindow();
	for (BView* child : fChildren)
		child->AttachTo(window);
	AllAttached();
}

void BView::DetachFrom()
{
	if (fWindow == nullptr)
		return;
	// Children leave first, the reverse of attaching. fWindow is cleared last, so both hooks and
	// the two calls on the window still have it.
	for (BView* child : fChildren)
		child->DetachFrom();
	DetachedFromWindow();
	AllDetached();
	fWindow->ViewRemoved(this);
	fWindow->RemoveHandler(this);
	SetNextHandler(fParent);
	fWindow = nullptr;
}

// Geometry.

BRect BView::Frame() const
{
	return fFrame;
}

BRect BView::Bounds() const
{
	return BRect(fScrollOffset.x, fScrollOffset.y, fScrollOffset.x + fFrame.Width(),
		fScrollOffset.y + fFrame.Height());
}

void BView::MoveTo(BPoint where)
{
	if (!std::isfinite(where.x) || !std::isfinite(where.y))
		return;
	BRect frame = fFrame;
	frame.OffsetTo(where);
	SetFrameInternal(frame);
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BView::ResizeTo(float width, float height)
{
	width = SaneExtent(width);
	height = SaneExtent(height);
	if (std::isnan(width) || std::isnan(height))
		return;
	BRect frame = fFrame;
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	SetFrameInternal(frame);
}

void BView::ResizeBy(float dw, float dh)
{
	ResizeTo(fFrame.Width() + FiniteOr(dw, 0), fFrame.Height() + FiniteOr(dh, 0));
}

void BView::SetFrameInternal(BRect frame)
{
	BRect old = fFrame;
	if (frame == old)
		return;
	// The old visible part has to be read before fFrame changes, since VisibleInWindow works from
	// the current frame.
	BRect oldInWindow = fWindow != nullptr ? VisibleInWindow() : BRect();
	bool moved = frame.left != old.left || frame.top != old.top;
	float dw = frame.Width() - old.Width(), dh = frame.Height() - old.Height();
	fFrame = frame;
	if (fWindow != nullptr) {
		BRect now = VisibleInWindow();
		if (moved || (fFlags & B_FULL_UPDATE_ON_RESIZE) != 0) {
			fWindow->Invalidate(oldInWindow);
			fWindow->Invalidate(now);
		} else {
			// Only what the change uncovered or newly covers is drawn again.
			BRect all = oldInWindow | now;
			// Growing from right edge 99 to 119 with the same bottom of 49 damages 100 to 119
			// only; the second strip would start at 50 and end at 49, so it covers nothing.
			float keepRight = std::min(oldInWindow.right, now.right);
			float keepBottom = std::min(oldInWindow.bottom, now.bottom);
			fWindow->Invalidate(BRect(keepRight + 1, all.top, all.right, all.bottom));
			fWindow->Invalidate(BRect(all.left, keepBottom + 1, all.right, all.bottom));
		}
	}
	if (dw != 0 || dh != 0) {
		// The copy keeps the loop valid when a child's frame hook adds or removes views here.
		for (BView* child : std::vector<BView*>(fChildren))
			child->ParentResized(dw, dh);
	}
	// Hooks come after the children have been laid out, so an override sees them in their new
	// frames.
	if (moved && (fFlags & B_FRAME_EVENTS) != 0)
		FrameMoved(fFrame.LeftTop());
	if ((dw != 0 || dh != 0) && (fFlags & B_FRAME_EVENTS) != 0)
		FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::ParentResized(float dw, float dh)
{
	// Mode 0x1234 reads as top 1, left 2, bottom 3, right 4. When the parent grows by 20 and 10,
	// the left and top edges stay, the right moves by 20 and the bottom by 10, so the view
	// stretches.
	uint32 mode = fResizingMode;
	BRect f = fFrame;
	// Nibbles from the top: top edge, left edge, bottom edge, right edge.
	uint32 top = (mode >> 12) & 0xf, left = (mode >> 8) & 0xf;
	uint32 bottom = (mode >> 4) & 0xf, right = mode & 0xf;
	FollowEdges(left, right, 2, 4, dw, &f.left, &f.right);
	FollowEdges(top, bottom, 1, 3, dh, &f.top, &f.bottom);
	SetFrameInternal(f);
}

void BView::Hide()
{
	// Hiding is a flag and not a count, so one Show undoes any number of Hide calls.
	if (fHidden)
		return;
	if (fWindow != nullptr)
		fWindow->Invalidate(VisibleInWindow());
	fHidden = true;
}

void BView::Show()
{
	if (!fHidden)
		return;
	fHidden = false;
	Invalidate();
}

bool BView::IsHidden() const
{
	for (const BView* v = this; v != nullptr; v = v->fParent)
		if (v->fHidden)
			return true;
	return false;
}

BPoint BView::ConvertToParent(BPoint p) const
{
	// With the frame's top at 20 and a scroll offset of 30, y 35 becomes 25 in the parent.
	return BPoint(p.x - fScrollOffset.x + fFrame.left, p.y - fScrollOffset.y + fFrame.top);
}

BPoint BView::ConvertFromParent(BPoint p) const
{
	return BPoint(p.x - fFrame.left + fScrollOffset.x, p.y - fFrame.top + fScrollOffset.y);
}

BRect BView::ConvertToParent(BRect r) const
{
	// Conversion only shifts, so two corners carry the whole rectangle.
	return BRect(ConvertToParent(r.LeftTop()), ConvertToParent(r.RightBottom()));
}

BRect BView::ConvertFromParent(BRect r) const
{
	return BRect(ConvertFromParent(r.LeftTop()), ConvertFromParent(r.RightBottom()));
}

BPoint BView::ConvertToWindow(BPoint p) const
{
	// The walk stops before the view without a parent, so the topmost view's own frame and scroll
	// offset are not applied; the result is in its space, attached or not.
	for (const BView* v = this; v != nullptr && v->fParent != nullptr; v = v->fParent)
		p = v->ConvertToParent(p);
	return p;
}

BPoint BView::ConvertFromWindow(BPoint p) const
{
	std::vector<const BView*> chain;
	// The parent links lead upward while this conversion goes down, so the chain is collected
	// first and then replayed from the outermost view inward.
	for (const BView* v = this; v != nullptr && v->fParent != nullptr; v = v->fParent)
		chain.push_back(v);
	for (auto it = chain.rbegin(); it != chain.rend(); ++it)
		p = (*it)->ConvertFromParent(p);
	return p;
}

BRect BView::ConvertToWindow(BRect r) const
{
	return BRect(ConvertToWindow(r.LeftTop()), ConvertToWindow(r.RightBottom()));
}

BRect BView::ConvertFromWindow(BRect r) const
{
	return BRect(ConvertFromWindow(r.LeftTop()), ConvertFromWindow(r.RightBottom()));
}

BPoint BView::ConvertToScreen(BPoint p) const
{
	p = ConvertToWindow(p);
	return fWindow != nullptr ? fWindow->ConvertToScreen(p) : p;
}

BPoint BView::ConvertFromScreen(BPoint p) const
{
	if (fWindow != nullptr)
		p = fWindow->ConvertFromScreen(p);
	return ConvertFromWindow(p);
}

BRect BView::ConvertToScreen(BRect r) const
{
	return BRect(ConvertToScreen(r.LeftTop()), ConvertToScreen(r.RightBottom()));
}

BRect BView::ConvertFromScreen(BRect r) const
{
	return BRect(ConvertFromScreen(r.LeftTop()), ConvertFromScreen(r.RightBottom()));
}

BRect BView::VisibleInWindow() const
{
	BRect visible = ConvertToWindow(Bounds());
	// Every ancestor clips: a view covering 50 to 150 in a parent that shows 0 to 99 keeps 50 to
	// 99. Hidden flags are not looked at, so WholeUpdateRect and BeginDrawingAhead ask IsHidden
	// first.
	for (const BView* v = fParent; v != nullptr; v = v->fParent)
		visible = visible & v->ConvertToWindow(v->Bounds());
	return visible;
}

// Scrolling.

void BView::ScrollTo(BPoint where)
{
	if (!std::isfinite(where.x) || !std::isfinite(where.y))
		return;
	where.x = std::max(-BWindow::kMaxExtent * 64, std::min(where.x, BWindow::kMaxExtent * 64));
	where.y = std::max(-BWindow::kMaxExtent * 64, std::min(where.y, BWindow::kMaxExtent * 64));
	// A linked bar has the last word: the offset it returns replaces the requested one, so the
	// comparison below has to follow.
	if (fHorizontalBar != nullptr)
		where.x = fHorizontalBar->TargetScrolledTo(where.x);
	if (fVerticalBar != nullptr)
		where.y = fVerticalBar->TargetScrolledTo(where.y);
	if (where == fScrollOffset)
		return;
	fScrollOffset = where;
	Invalidate();
}

void BView::ScrollBy(float dx, float dy)
{
	ScrollTo(BPoint(fScrollOffset.x + FiniteOr(dx, 0), fScrollOffset.y + FiniteOr(dy, 0)));
}

BScrollBar* BView::ScrollBar(orientation direction) const
{
	return direction == B_HORIZONTAL ? fHorizontalBar : fVerticalBar;
}

void BView::SetScrollBar(orientation direction, BScrollBar* bar)
{
	(direction == B_HORIZONTAL ? fHorizontalBar : fVerticalBar) = bar;
}

// Colours and fonts.

void BView::SetViewColor(rgb_color color)
{
	if (color == fViewColor)
		return;
	fViewColor = color;
	Invalidate();
}

void BView::SetPenSize(float size)
{
	if (std::isfinite(size) && size >= 0)
		fPenSize = size;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	if (mask & B_FONT_FAMILY_AND_STYLE)
		fFont.SetFamily(font->Family());
	if (mask & B_FONT_SIZE)
		fFont.SetSize(font->Size());
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fFont;
}

void BView::SetFontSize(float size)
{
	fFont.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fFont.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fFont.StringWidth(string, length);
}

// Damage.

void BView::Invalidate()
{
	if (fWindow != nullptr)
		fWindow->Invalidate(VisibleInWindow());
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || !rect.IsValid())
		return;
	fWindow->Invalidate(ConvertToWindow(rect) & VisibleInWindow());
}

// Drawing.

void BView::StrokeRect(BRect rect)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::StrokeRect(p.cr, rect, fHighColor, fPenSize);
}

void BView::FillRect(BRect rect)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::FillRect(p.cr, rect, fHighColor);
}

void BView::StrokeLine(BPoint start, BPoint end)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::StrokeLine(p.cr, start, end, fHighColor, fPenSize);
	// The pen moves even when there was no context to draw in, so a following StrokeLine(end)
	// starts at the right place.
	fPenLocation = end;
}

void BView::StrokeLine(BPoint end)
{
	StrokeLine(fPenLocation, end);
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::RoundRect(p.cr, rect, xRadius, yRadius, fHighColor, false, fPenSize);
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::RoundRect(p.cr, rect, xRadius, yRadius, fHighColor, true, fPenSize);
}

void BView::StrokeEllipse(BRect rect)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::Ellipse(p.cr, rect, fHighColor, false, fPenSize);
}

void BView::FillEllipse(BRect rect)
{
	view_painter p(this);
	if (p.cr != nullptr)
		painter::Ellipse(p.cr, rect, fHighColor, true, fPenSize);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
	if (string == nullptr || !std::isfinite(where.x) || !std::isfinite(where.y))
		return;
	float width;
	view_painter p(this);
	// Without a context the text is still measured, so the pen advances either way. Drawing uses a
	// baseline one unit below where.y, but the pen keeps where.y.
	if (p.cr != nullptr)
		width = text_layout::Draw(p.cr, fFont, string, length, where.x, where.y + 1, fHighColor);
	else
		width = fFont.StringWidth(string, length);
	fPenLocation = BPoint(where.x + width, where.y);
}

void BView::DrawString(const char* string, BPoint where)
{
	DrawString(string, -1, where);
}

void BView::DrawString(const char* string)
{
	DrawString(string, -1, fPenLocation);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	view_painter p(this);
	if (p.cr == nullptr)
		return;
	// A drawing kept by FinishDrawingAhead may already hold these pixels; the bitmap is scaled
	// below only when the copy reports false.
	if (fWindow != nullptr && fWindow->fPort->CopyDrawnAhead(p.cr, this, bitmap, source, destination))
		return;
	painter::DrawBitmap(p.cr, bitmap, source, destination);
}

// Drawing ahead.

namespace {

// The whole-pixel offset of a view's coordinate space in its window, as an update draws it.
void WindowOrigin(const BView* view, double* x, double* y)
{
	BPoint origin = view->ConvertToWindow(BPoint(0, 0));
	*x = std::round(double(origin.x));
	*y = std::round(double(origin.y));
}

}  // namespace

BRect BView::WholeUpdateRect() const
{
	if (fWindow == nullptr || IsHidden())
		return BRect();
	BRect window = fWindow->Bounds();
	double x0, y0, x1, y1;
	if (!painter::PixelsOf(VisibleInWindow() & window, &x0, &y0, &x1, &y1))
		return BRect();
	double tx, ty;
	WindowOrigin(this, &tx, &ty);
	// The pixel range excludes its end while a BRect includes it, hence the - 1: pixels 10 to 110
	// with an offset of 10 give 0 to 99.
	return BRect(float(x0 - tx), float(y0 - ty), float(x1 - 1 - tx), float(y1 - 1 - ty));
}

std::unique_ptr<BDrawingAhead> BView::BeginDrawingAhead(const BBitmap* bitmap, BRect source,
	BRect destination)
{
	if (fWindow == nullptr || bitmap == nullptr || bitmap->Bits() == nullptr || IsHidden())
		return nullptr;
	window_port* port = fWindow->fPort.get();
	int32 width = port->surface->width, height = port->surface->height;
	double tx, ty;
	WindowOrigin(this, &tx, &ty);
	// What the update will change: the view's visible part within the destination.
	display::PixelRect visible = pixels_in_window(VisibleInWindow(), width, height);
	double x0, y0, x1, y1;
	if (visible.IsEmpty() || !painter::PixelsOf(destination, &x0, &y0, &x1, &y1)
		|| std::fabs(x0 + tx) > (1 << 24) || std::fabs(y0 + ty) > (1 << 24))
		return nullptr;
	// Shifts the destination from view pixels to window pixels: 20 to 120 with an offset of -5
	// becomes left 15, width 100.
	display::PixelRect within{int32(x0 + tx), int32(y0 + ty), int32(x1 - x0), int32(y1 - y0)};
	display::PixelRect area = display::Intersect(visible, within);
	if (area.IsEmpty())
		return nullptr;
	std::unique_ptr<BDrawingAhead> drawing(new BDrawingAhead);
	drawing->fView = this;
	drawing->fBitmap = bitmap;
	drawing->fSerial = bitmap->Serial();
	drawing->fSource = source;
	drawing->fDestination = destination;
	drawing->fOriginX = int32(tx);
	drawing->fOriginY = int32(ty);
	drawing->fArea = area;
	drawing->fWidth = width;
	drawing->fHeight = height;
	// The drawing kept before gives its buffer: it served the picture shown now, if any.
	if (port->drawnAhead && port->drawnAhead->fWidth == width && port->drawnAhead->fHeight == height)
		drawing->fFrame = std::move(port->drawnAhead->fFrame);
	port->drawnAhead.reset();
	return drawing;
}

void BView::FinishDrawingAhead(std::unique_ptr<BDrawingAhead> drawing)
{
	// The drawing is held by value, so each early return also frees it.
	if (!drawing || !drawing->fDrawn || drawing->fView != this || fWindow == nullptr)
		return;
	window_port* port = fWindow->fPort.get();
	// The window may have been resized while the drawing was made without its lock, and pixels for
	// another surface size no longer fit.
	if (drawing->fWidth != port->surface->width || drawing->fHeight != port->surface->height)
		return;
	port->drawnAhead = std::move(drawing);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	if (bitmap != nullptr)
		DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap != nullptr)
		DrawBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds().OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fPenLocation);
}

// The mouse.

void BView::SetMouseEventMask(uint32 mask, uint32)
{
	if (fWindow == nullptr)
		return;
	// The window has one capture slot: a new request replaces the holder, and giving up works only
	// for the view that holds it.
	if ((mask & B_POINTER_EVENTS) != 0)
		fWindow->fMouseCapture = this;
	else if (fWindow->fMouseCapture == this)
		fWindow->fMouseCapture = nullptr;  // a mask without pointer events gives the mouse back
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
	if (fWindow == nullptr) {
		if (location != nullptr)
			*location = BPoint();
		if (buttons != nullptr)
			*buttons = 0;
		return;
	}
	if (location != nullptr)
		*location = ConvertFromWindow(fWindow->fMouseWhere);
	if (buttons != nullptr)
		*buttons = fWindow->fMouseButtons;
}

BView* BView::ViewAt(BPoint windowPoint)
{
	// A hidden view ends the search for its whole subtree, and children cannot be hit outside
	// their parent because VisibleInWindow clips them.
	if (fHidden || !VisibleInWindow().Contains(windowPoint))
		return nullptr;
	// Later children lie over earlier ones, so the search starts at the end: of two overlapping
	// siblings the last in the list is hit.
	for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
		if (BView* hit = (*it)->ViewAt(windowPoint))
			return hit;
	return this;
}

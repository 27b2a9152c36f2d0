#include "interface/Window.h"

#include <cairo.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "app/Application.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "display/Display.h"
#include "display/DisplayStart.h"
#include "graphics/Bitmap.h"
#include "interface/AboutBox.h"
#include "interface/Painter.h"
#include "interface/Screen.h"
#include "interface/TextLayout.h"
#include "interface/View.h"
#include "interface/WindowEvents.h"
#include "interface/WindowPort.h"
#include "support/BandPool.h"

namespace {

// Copies of a drawing made ahead go in bands of at least this many pixels (an eighth of a
// 1920 x 1080 window) on several threads: one core's memory bandwidth is the limit.
constexpr int64 kCopyBandPixels = 256 * 1024;

// How much of a window's top left must stay on a screen for the user to reach it again.
constexpr float kReachableMargin = 48.0f;
// Places beyond this are no place: they are treated like a place that is not finite.
constexpr float kMaxCoordinate = 1 << 24;

window_look LookOf(window_type type)
{
	switch (type) {
		case B_DOCUMENT_WINDOW: return B_DOCUMENT_WINDOW_LOOK;
		case B_MODAL_WINDOW: return B_MODAL_WINDOW_LOOK;
		case B_BORDERED_WINDOW: return B_BORDERED_WINDOW_LOOK;
		case B_FLOATING_WINDOW: return B_FLOATING_WINDOW_LOOK;
		default: return B_TITLED_WINDOW_LOOK;
	}
}

window_feel FeelOf(window_type type)
{
	switch (type) {
		case B_MODAL_WINDOW: return B_MODAL_APP_WINDOW_FEEL;
		case B_FLOATING_WINDOW: return B_FLOATING_APP_WINDOW_FEEL;
		default: return B_NORMAL_WINDOW_FEEL;
	}
}

// An extent from outside, made drawable: NaN and negative become 0, large values the maximum.
float SaneExtent(float e)
{
	if (std::isnan(e) || e < 0)
		return 0;
	return std::min(e, BWindow::kMaxExtent);
}

int32 PixelsFor(float extent)
{
	return int32(std::lround(extent)) + 1;
}

// A limit as it bounds a size: NaN bounds nothing.
float LimitOr(float limit, float fallback)
{
	return std::isnan(limit) ? fallback : limit;
}

// What the window kit sets up with its first window, once for the process: the font machinery
// warms up on a thread of its own, and the application's about box becomes the kit's.
void FirstWindowMade()
{
	static std::once_flag once;
	std::call_once(once, [] {
		text_layout::WarmUp();
		BApplication::SetAboutBoxPresenter(&show_about_box);
	});
}

void EnsureDisplay()
{
	display::StartProgramDisplay();
	FirstWindowMade();
}

}  // namespace

// The port.

window_port::window_port(BWindow* w) : window(w), surface(std::make_shared<display::Surface>()) {}

window_port::~window_port()
{
	if (cairoSurface != nullptr)
		cairo_surface_destroy(cairoSurface);
}

int32 window_port::MaxSurfaceSide()
{
	// At least a 4K screen's width; a larger screen raises it, up to what cairo draws.
	int32 side = 4096;
	if (display::Display* d = display::Display::Get())
		for (const display::ScreenInfo& s : d->Screens())
			side = std::max({side, s.frame.width, s.frame.height});
	return std::min(side, 32767);
}

void window_port::SizeSurface(int32 width, int32 height)
{
	int32 cap = MaxSurfaceSide();
	width = std::max(1, std::min(width, cap));
	height = std::max(1, std::min(height, cap));
	std::lock_guard<std::mutex> hold(surface->lock);
	if (surface->width == width && surface->height == height && cairoSurface != nullptr)
		return;
	if (!surface->Resize(width, height) && cairoSurface != nullptr)
		return;  // memory is short: keep drawing into the old size
	drawnAhead.reset();  // made for the old size
	if (cairoSurface != nullptr)
		cairo_surface_destroy(cairoSurface);
	cairoSurface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(
		surface->pixels.get()), CAIRO_FORMAT_ARGB32, surface->width, surface->height, surface->stride);
}

cairo_t* window_port::Begin(const display::PixelRect& clip)
{
	surface->lock.lock();
	cairo_t* cr = cairo_create(cairoSurface);
	cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
	cairo_clip(cr);
	return cr;
}

void window_port::End(cairo_t* cr)
{
	cairo_destroy(cr);
	cairo_surface_flush(cairoSurface);
	surface->lock.unlock();
}

bool window_port::CopyDrawnAhead(cairo_t* cr, const BView* view, const BBitmap* bitmap,
	BRect source, BRect destination)
{
	const BDrawingAhead* a = drawnAhead.get();
	if (a == nullptr || !a->fDrawn || !a->fFrame || a->fView != view || bitmap == nullptr
		|| a->fSerial != bitmap->Serial() || a->fSource != source || a->fDestination != destination
		|| a->fWidth != surface->width || a->fHeight != surface->height
		|| cairo_get_target(cr) != cairoSurface || cairo_get_group_target(cr) != cairoSurface)
		return false;
	cairo_matrix_t m;
	cairo_get_matrix(cr, &m);
	if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != a->fOriginX
		|| m.y0 != a->fOriginY)
		return false;
	// The pixels the drawing would change: the clip within the destination, which must be the
	// very rectangle drawn ahead (a part of it could come out a shade apart at the edges).
	double x0, y0, x1, y1;
	if (!painter::PixelsOf(destination, &x0, &y0, &x1, &y1))
		return false;
	cairo_save(cr);
	cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
	cairo_clip(cr);
	cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
	cairo_restore(cr);
	bool same = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1
		&& clip->rectangles[0].x + m.x0 == a->fArea.x && clip->rectangles[0].y + m.y0 == a->fArea.y
		&& clip->rectangles[0].width == a->fArea.width
		&& clip->rectangles[0].height == a->fArea.height;
	cairo_rectangle_list_destroy(clip);
	if (!same)
		return false;
	const display::PixelRect r = a->fArea;
	// In an update the display shows the area from the drawing at once, while it is copied in
	// here; the update presents the rest of its damage.
	if (inUpdate && presentedAhead.IsEmpty())
		if (display::Display* d = display::Display::Get()) {
			d->PresentFrom(id, a->fFrame, r);
			presentedAhead = r;
		}
	// Only a drawing taken from the port (under the window's lock, held here) is drawn into
	// again: no lock is needed to read it beside the display.
	cairo_surface_flush(cairoSurface);
	const uint8* from = reinterpret_cast<const uint8*>(a->fFrame->pixels.get());
	uint8* to = reinterpret_cast<uint8*>(surface->pixels.get());
	size_t fromStride = size_t(a->fFrame->stride), toStride = size_t(surface->stride);
	// While the display presents the area (in an update) nobody waits for this copy: it runs
	// on this thread alone and leaves the shared pool to the display's copy.
	auto copyRows = [&](int32 begin, int32 end) {
		for (int32 y = r.y + begin; y < r.y + end; y++)
			memcpy(to + size_t(y) * toStride + size_t(r.x) * 4,
				from + size_t(y) * fromStride + size_t(r.x) * 4, size_t(r.width) * 4);
	};
	if (!presentedAhead.IsEmpty())
		copyRows(0, r.height);
	else
		band_pool::Run(r.height, std::max<int32>(1, int32(kCopyBandPixels / std::max(1, r.width))),
			copyRows);
	cairo_surface_mark_dirty_rectangle(cairoSurface, r.x, r.y, r.width, r.height);
	return true;
}

display::PixelRect pixels_in_window(BRect r, int32 width, int32 height)
{
	if (!r.IsValid() || !std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right)
		|| !std::isfinite(r.bottom))
		return display::PixelRect{};
	double x0 = std::max(0.0, std::floor(double(r.left) + 0.5));
	double y0 = std::max(0.0, std::floor(double(r.top) + 0.5));
	double x1 = std::min(double(width), std::floor(double(r.right) + 0.5) + 1);
	double y1 = std::min(double(height), std::floor(double(r.bottom) + 0.5) + 1);
	if (x1 <= x0 || y1 <= y0)
		return display::PixelRect{};
	return display::PixelRect{int32(x0), int32(y0), int32(x1 - x0), int32(y1 - y0)};
}

// Construction.

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
	: BLooper(title)
{
	fType = type;
	Init(frame, title, LookOf(type), FeelOf(type), flags);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32)
	: BLooper(title)
{
	fType = B_UNTYPED_WINDOW;
	Init(frame, title, look, feel, flags);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags)
{
	EnsureDisplay();
	fTitle = title != nullptr ? title : "";
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fPort = std::make_unique<window_port>(this);
	fPort->popup = (flags & B_POPUP_MENU_WINDOW) != 0;

	float left = std::isfinite(frame.left) ? frame.left : 0;
	float top = std::isfinite(frame.top) ? frame.top : 0;
	float width = std::round(SaneExtent(frame.Width()));
	float height = std::round(SaneExtent(frame.Height()));
	fFrame = BRect(left, top, left + width, top + height);
	fTop = std::make_unique<BView>(Bounds(), "_top_", B_FOLLOW_ALL_SIDES, 0);
	fTop->fViewColor = B_TRANSPARENT_32_BIT;
	fTop->fWindow = this;
	AddHandler(fTop.get());
	fTop->SetNextHandler(this);
	fPort->SizeSurface(PixelsFor(width), PixelsFor(height));

	display::WindowLayout layout;
	layout.title = fTitle;
	layout.frame = display::PixelRect{int32(std::lround(fFrame.left)), int32(std::lround(fFrame.top)),
		PixelsFor(width), PixelsFor(height)};
	fDisplayWidth = layout.frame.width;
	fDisplayHeight = layout.frame.height;
	if (fPort->popup)
		layout.kind = display::WindowKind::kPopupMenu;
	else if (look == B_NO_BORDER_WINDOW_LOOK || look == B_BORDERED_WINDOW_LOOK)
		layout.kind = display::WindowKind::kBorderless;
	layout.resizable = (flags & B_NOT_RESIZABLE) == 0;
	layout.takesFocus = (flags & B_AVOID_FOCUS) == 0;
	BMessenger self(nullptr, this);
	display::Display* d = display::Display::Get();
	fPort->id = d->CreateWindow(layout, fPort->surface,
		[self, folding = fPort->folding](const display::Event& e) {
			post_display_event(self, e, *folding);
		});
	ApplyPosition(fFrame.LeftTop(), false);
}

BWindow::~BWindow()
{
	if (fTop) {
		while (fTop->CountChildren() > 0) {
			BView* child = fTop->ChildAt(fTop->CountChildren() - 1);
			fTop->RemoveChild(child);
			delete child;
		}
		RemoveHandler(fTop.get());
		fTop->fWindow = nullptr;
		fTop.reset();
	}
	if (display::Display* d = display::Display::Get())
		d->DestroyWindow(fPort->id);
}

// Showing and quitting.

void BWindow::Show()
{
	// The first Show starts the thread, after the whole window is damaged, so that the first
	// update draws everything at once.
	bool first = !fShown;
	fShown = true;
	if (--fShowLevel == 0) {
		if (display::Display* d = display::Display::Get()) {
			d->SetVisible(fPort->id, true);
			if ((fFlags & B_AVOID_FOCUS) == 0)
				d->Activate(fPort->id);
		}
		Invalidate(Bounds());
	}
	if (first)
		Run();
}

void BWindow::Hide()
{
	if (++fShowLevel != 1)
		return;
	if (display::Display* d = display::Display::Get())
		d->SetVisible(fPort->id, false);
}

bool BWindow::IsHidden() const
{
	return fShowLevel > 0;
}

void BWindow::Quit()
{
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return BLooper::QuitRequested();
}

// Geometry.

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

BPoint BWindow::ConvertToScreen(BPoint p) const
{
	return BPoint(p.x + fFrame.left, p.y + fFrame.top);
}

BPoint BWindow::ConvertFromScreen(BPoint p) const
{
	return BPoint(p.x - fFrame.left, p.y - fFrame.top);
}

BRect BWindow::ConvertToScreen(BRect r) const
{
	return r.OffsetByCopy(fFrame.left, fFrame.top);
}

BRect BWindow::ConvertFromScreen(BRect r) const
{
	return r.OffsetByCopy(-fFrame.left, -fFrame.top);
}

void BWindow::MoveTo(BPoint where)
{
	ApplyPosition(where, false);
}

void BWindow::MoveBy(float dx, float dy)
{
	ApplyPosition(BPoint(fFrame.left + dx, fFrame.top + dy), false);
}

void BWindow::ApplyPosition(BPoint where, bool fromUser)
{
	ApplyPosition(where, fromUser, fFrame.Width(), fFrame.Height());
}

void BWindow::ApplyPosition(BPoint where, bool fromUser, float width, float height)
{
	if (!std::isfinite(where.x) || std::fabs(where.x) > kMaxCoordinate)
		where.x = std::isfinite(fFrame.left) ? fFrame.left : 0;
	if (!std::isfinite(where.y) || std::fabs(where.y) > kMaxCoordinate)
		where.y = std::isfinite(fFrame.top) ? fFrame.top : 0;
	if (!fromUser) {
		BRect wanted(where.x, where.y, where.x + width, where.y + height);
		std::vector<display::ScreenInfo> screens;
		if (display::Display* d = display::Display::Get())
			screens = d->Screens();
		bool onScreen = false;
		for (const display::ScreenInfo& s : screens) {
			BRect screen(s.frame.x, s.frame.y, s.frame.x + s.frame.width - 1,
				s.frame.y + s.frame.height - 1);
			onScreen = onScreen || wanted.Intersects(screen);
		}
		if (!onScreen && !screens.empty()) {
			BRect main = BScreen().Frame();
			where.x = std::max(main.left, std::min(where.x, main.right - kReachableMargin));
			where.y = std::max(main.top, std::min(where.y, main.bottom - kReachableMargin));
		}
	}
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	if (!fromUser)
		if (display::Display* d = display::Display::Get())
			d->SetPosition(fPort->id, int32(std::lround(where.x)),
			int32(std::lround(where.y)));
	FrameMoved(where);
}

void BWindow::ClampToLimits(float* width, float* height) const
{
	*width = std::max(*width, LimitOr(fMinWidth, 0));
	*width = std::min(*width, LimitOr(fMaxWidth, kMaxExtent));
	*height = std::max(*height, LimitOr(fMinHeight, 0));
	*height = std::min(*height, LimitOr(fMaxHeight, kMaxExtent));
	*width = SaneExtent(*width);
	*height = SaneExtent(*height);
}

void BWindow::ResizeTo(float width, float height)
{
	width = SaneExtent(width);
	height = SaneExtent(height);
	ClampToLimits(&width, &height);
	ApplySize(width, height);
	int32 w = PixelsFor(fFrame.Width()), h = PixelsFor(fFrame.Height());
	if (w == fDisplayWidth && h == fDisplayHeight)
		return;
	fDisplayWidth = w;
	fDisplayHeight = h;
	if (display::Display* d = display::Display::Get())
		d->SetSize(fPort->id, w, h);
}

void BWindow::ResizeBy(float dw, float dh)
{
	ResizeTo(fFrame.Width() + (std::isfinite(dw) ? dw : 0), fFrame.Height() + (std::isfinite(dh) ? dh : 0));
}

void BWindow::ApplySize(float width, float height)
{
	float w = std::round(width), h = std::round(height);
	if (w == fFrame.Width() && h == fFrame.Height())
		return;
	BRect old = Bounds();
	fFrame.right = fFrame.left + w;
	fFrame.bottom = fFrame.top + h;
	fPort->SizeSurface(PixelsFor(w), PixelsFor(h));
	// What the new size uncovers shows the backdrop until something draws there.
	Invalidate(BRect(old.right + 1, 0, w, h));
	Invalidate(BRect(0, old.bottom + 1, w, h));
	fTop->SetFrameInternal(Bounds());
	FrameResized(w, h);
}

void BWindow::HandleUserResize(const BMessage* message)
{
	int32 width = 0, height = 0;
	message->FindInt32("width", &width);
	message->FindInt32("height", &height);
	float w = float(width - 1), h = float(height - 1);
	ClampToLimits(&w, &h);
	fDisplayWidth = width;
	fDisplayHeight = height;
	if (std::lround(w) + 1 != width || std::lround(h) + 1 != height) {
		fDisplayWidth = PixelsFor(w);
		fDisplayHeight = PixelsFor(h);
		if (display::Display* d = display::Display::Get())
			d->SetSize(fPort->id, fDisplayWidth, fDisplayHeight);
	}
	if (std::round(w) == fFrame.Width() && std::round(h) == fFrame.Height()) {
		Invalidate(Bounds());  // shown again after being covered: present everything
		return;
	}
	ApplySize(w, h);
}

// Limits and zooming.

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	auto pixels = [](float limit, float fallback) {
		return PixelsFor(std::round(SaneExtent(LimitOr(limit, fallback))));
	};
	int32 limits[4] = {pixels(minWidth, 0), pixels(minHeight, 0), pixels(maxWidth, kMaxExtent),
		pixels(maxHeight, kMaxExtent)};
	if (std::equal(limits, limits + 4, fDisplayLimits))
		return;
	std::copy(limits, limits + 4, fDisplayLimits);
	if (display::Display* d = display::Display::Get())
		d->SetSizeLimits(fPort->id, limits[0], limits[1], limits[2], limits[3]);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

void BWindow::SetZoomLimits(float maxWidth, float maxHeight)
{
	fMaxZoomWidth = maxWidth;
	fMaxZoomHeight = maxHeight;
}

void BWindow::GetZoomLimits(float* maxWidth, float* maxHeight) const
{
	if (maxWidth != nullptr)
		*maxWidth = fMaxZoomWidth;
	if (maxHeight != nullptr)
		*maxHeight = fMaxZoomHeight;
}

void BWindow::Zoom(BPoint origin, float width, float height)
{
	// One step: whether the place can be reached is judged at the size the window is about to
	// have, not at the one it leaves.
	float w = SaneExtent(width), h = SaneExtent(height);
	ClampToLimits(&w, &h);
	ApplyPosition(origin, false, std::round(w), std::round(h));
	ResizeTo(width, height);
}

void BWindow::Zoom()
{
	BRect screen = BScreen(this).Frame();
	float w = std::min(LimitOr(fMaxZoomWidth, kMaxExtent), screen.Width());
	float h = std::min(LimitOr(fMaxZoomHeight, kMaxExtent), screen.Height());
	ClampToLimits(&w, &h);
	bool zoomed = std::round(w) == fFrame.Width() && std::round(h) == fFrame.Height();
	if (zoomed && fPreZoomFrame.IsValid()) {
		BRect back = fPreZoomFrame;
		fPreZoomFrame = BRect();
		Zoom(back.LeftTop(), back.Width(), back.Height());
		return;
	}
	fPreZoomFrame = fFrame;
	BPoint origin = fFrame.LeftTop();
	origin.x = std::max(screen.left, std::min(origin.x, screen.right - w));
	origin.y = std::max(screen.top, std::min(origin.y, screen.bottom - h));
	Zoom(origin, w, h);
}

// Title, hooks, children.

void BWindow::SetTitle(const char* title)
{
	std::string next = title != nullptr ? title : "";
	SetName(next.c_str());
	// The display window has this title already (given when it was made or since).
	if (next == fTitle)
		return;
	fTitle = std::move(next);
	if (display::Display* d = display::Display::Get())
		d->SetTitle(fPort->id, fTitle);
}

void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}

void BWindow::WindowActivated(bool active)
{
	fActive = active;
}

void BWindow::Activate(bool active)
{
	if (active)
		if (display::Display* d = display::Display::Get())
			d->Activate(fPort->id);
}

void BWindow::AddChild(BView* child, BView* before)
{
	fTop->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTop->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTop->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTop->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	return fTop->FindView(name);
}

void BWindow::SetFocus(BView* view)
{
	if (view == fFocus)
		return;
	fFocus = view;
}

void BWindow::ViewRemoved(BView* view)
{
	if (fFocus == view)
		fFocus = nullptr;
	if (fMouseCapture == view)
		fMouseCapture = nullptr;
	if (fMouseOver == view)
		fMouseOver = nullptr;
	std::erase_if(fShortcuts, [view](const Shortcut& s) { return s.target == view; });
}

/*
 * Gives a view's drawing calls a cairo context and draws a view tree into its window. DrawTree
 * clips to the damage, fills the background, runs Draw, then visits the children, which therefore
 * lie on top. During Draw a view_painter borrows DrawTree's context; otherwise it locks the
 * surface and presents its own result.
 */
#include "interface/ViewPainter.h"

#include <cmath>

#include "display/Display.h"
#include "interface/Painter.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "interface/WindowPort.h"

namespace {

// The whole-pixel offset of a view's coordinate space in its window.
void OriginOf(const BView* view, double* x, double* y)
{
	BPoint origin = view->ConvertToWindow(BPoint(0, 0));
	*x = std::round(double(origin.x));
	*y = std::round(double(origin.y));
}

}  // namespace

view_painter::view_painter(BView* view) : fView(view)
{
	if (view->fDrawContext != nullptr) {
		cr = static_cast<cairo_t*>(view->fDrawContext);
		return;
	}
	BWindow* window = view->Window();
	if (window == nullptr || view->IsHidden())
		return;
	window_port* port = window->fPort.get();
	display::PixelRect clip = pixels_in_window(view->VisibleInWindow(),
		int32(window->Bounds().Width()) + 1, int32(window->Bounds().Height()) + 1);
	// Leaving here keeps fOwn false, so the destructor neither unlocks nor presents.
	if (clip.IsEmpty() || port->cairoSurface == nullptr)
		return;
	// Holds the surface's non-recursive lock until End, so this thread must not start another such
	// painter on the window meanwhile.
	cr = port->Begin(clip);
	double x, y;
	OriginOf(view, &x, &y);
	cairo_translate(cr, x, y);
	fOwn = true;
}

view_painter::~view_painter()
{
	if (!fOwn)
		return;
	BWindow* window = fView->Window();
	window_port* port = window->fPort.get();
	port->End(cr);
	// Drawn outside an update: show it now.
	display::PixelRect shown = pixels_in_window(fView->VisibleInWindow(),
		int32(window->Bounds().Width()) + 1, int32(window->Bounds().Height()) + 1);
	if (display::Display* d = display::Display::Get())
		d->Present(port->id, shown);
}

void BView::DrawTree(BRect damage, void* context)
{
	if (fHidden)
		return;
	BRect visible = VisibleInWindow() & damage;
	double x0, y0, x1, y1;
	if (!painter::PixelsOf(visible, &x0, &y0, &x1, &y1))
		return;
	auto* cr = static_cast<cairo_t*>(context);
	double tx, ty;
	OriginOf(this, &tx, &ty);
	cairo_save(cr);
	cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
	cairo_clip(cr);
	cairo_translate(cr, tx, ty);
	// BRect edges are inclusive: x0 10, x1 30 and tx 10 give 0 to 19, twenty pixels.
	BRect update(float(x0 - tx), float(y0 - ty), float(x1 - 1 - tx), float(y1 - 1 - ty));
	if (fViewColor != B_TRANSPARENT_32_BIT) {
		cairo_save(cr);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		painter::SetColor(cr, fViewColor);
		cairo_paint(cr);
		cairo_restore(cr);
	}
	if ((fFlags & B_WILL_DRAW) != 0) {
		fDrawContext = cr;
		fDrawUpdate = update;
		cairo_save(cr);
		Draw(update);
		cairo_restore(cr);
		fDrawContext = nullptr;
	}
	// Drops this view's clip and offset, since each child sets its own from window coordinates.
	cairo_restore(cr);
	for (BView* child : std::vector<BView*>(fChildren))
		child->DrawTree(damage, context);
}

#include "Painter.h"

#include <algorithm>
#include <cmath>

#include "BitmapLevels.h"

namespace painter {

namespace {

// Coordinates further out than this are not drawn: cairo works in 24.8 fixed point and
// pixman in 16.16, and no screen comes near.
constexpr double kMaxCoordinate = 1 << 22;
// Scales beyond this either way would overflow pixman's fixed-point sampling; such a draw
// shows the backdrop only.
constexpr double kMaxScale = 16384.0;
// Below this share of the smaller level, the larger one alone is drawn: the difference does
// not show, and one pass is half the work.
constexpr double kBlendThreshold = 1.0 / 32;
// Below this depth of shrinking (log2 of the shrink factor: 2^0.5, about 1.41) the full picture
// is sampled alone.
constexpr double kSingleLevelDepth = 0.5;

bool Finite(BRect r)
{
	return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right)
		&& std::isfinite(r.bottom);
}

double Clamp(double v)
{
	return std::max(-kMaxCoordinate, std::min(kMaxCoordinate, v));
}

// Source pixels per destination pixel along one axis.
double StepOf(double sourceExtent, double destinationExtent)
{
	if (sourceExtent > 0 && destinationExtent > 0)
		return sourceExtent / destinationExtent;
	return (sourceExtent + 1) / (destinationExtent + 1);
}

// Paints level k of the bitmap with the mapping of `source` onto the destination that starts
// at (x0, y0): u = (source.left + (x - x0) * step) / 2^k in the level's pixels.
void PaintLevel(cairo_t* cr, BitmapLevels* levels, int32 k, BRect source, double x0, double y0,
	double stepX, double stepY, double alpha, cairo_operator_t op)
{
	cairo_surface_t* level = levels->Level(k);
	if (level == nullptr)
		return;
	double scale = std::ldexp(1.0, -k);
	cairo_pattern_t* pattern = cairo_pattern_create_for_surface(level);
	cairo_matrix_t m;
	cairo_matrix_init(&m, stepX * scale, 0, 0, stepY * scale, (double(source.left) - x0 * stepX) * scale,
		(double(source.top) - y0 * stepY) * scale);
	cairo_pattern_set_matrix(pattern, &m);
	cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
	bool exact = m.xx == 1.0 && m.yy == 1.0 && m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0);
	cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
	cairo_set_operator(cr, op);
	cairo_set_source(cr, pattern);
	cairo_paint_with_alpha(cr, alpha);
	cairo_pattern_destroy(pattern);
}

}  // namespace

void SetColor(cairo_t* cr, rgb_color c)
{
	cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

bool PixelsOf(BRect r, double* x0, double* y0, double* x1, double* y1)
{
	if (!Finite(r) || !r.IsValid())
		return false;
	*x0 = Clamp(std::floor(double(r.left) + 0.5));
	*y0 = Clamp(std::floor(double(r.top) + 0.5));
	*x1 = Clamp(std::floor(double(r.right) + 0.5) + 1);
	*y1 = Clamp(std::floor(double(r.bottom) + 0.5) + 1);
	return *x1 > *x0 && *y1 > *y0;
}

void FillRect(cairo_t* cr, BRect rect, rgb_color color)
{
	double x0, y0, x1, y1;
	if (!PixelsOf(rect, &x0, &y0, &x1, &y1))
		return;
	SetColor(cr, color);
	cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
	cairo_fill(cr);
}

void StrokeRect(cairo_t* cr, BRect rect, rgb_color color, float penSize)
{
	double x0, y0, x1, y1;
	if (!PixelsOf(rect, &x0, &y0, &x1, &y1))
		return;
	double pen = std::max(1.0, std::min(double(penSize), 1000.0));
	if (x1 - x0 <= 2 * pen || y1 - y0 <= 2 * pen) {
		FillRect(cr, rect, color);
		return;
	}
	SetColor(cr, color);
	cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
	cairo_rectangle(cr, x1 - pen, y0 + pen, -(x1 - x0 - 2 * pen), y1 - y0 - 2 * pen);
	cairo_fill(cr);
}

void StrokeLine(cairo_t* cr, BPoint from, BPoint to, rgb_color color, float penSize)
{
	if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x)
		|| !std::isfinite(to.y))
		return;
	double pen = std::max(1.0, std::min(double(penSize), 1000.0));
	SetColor(cr, color);
	cairo_set_line_width(cr, pen);
	cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
	cairo_move_to(cr, Clamp(from.x) + 0.5, Clamp(from.y) + 0.5);
	cairo_line_to(cr, Clamp(to.x) + 0.5, Clamp(to.y) + 0.5);
	cairo_stroke(cr);
}

void RoundRect(cairo_t* cr, BRect rect, float xRadius, float yRadius, rgb_color color, bool fill,
	float penSize)
{
	double x0, y0, x1, y1;
	if (!PixelsOf(rect, &x0, &y0, &x1, &y1))
		return;
	double inset = fill ? 0 : 0.5;
	x0 += inset, y0 += inset, x1 -= inset, y1 -= inset;
	double w = x1 - x0, h = y1 - y0;
	double rx = std::isfinite(xRadius) ? std::max(0.0, std::min(double(xRadius), w / 2)) : 0;
	double ry = std::isfinite(yRadius) ? std::max(0.0, std::min(double(yRadius), h / 2)) : 0;
	cairo_new_path(cr);
	if (rx <= 0 || ry <= 0) {
		cairo_rectangle(cr, x0, y0, w, h);
	} else {
		cairo_save(cr);
		cairo_translate(cr, x0, y0);
		cairo_scale(cr, rx, ry);
		double wr = w / rx, hr = h / ry;
		cairo_arc(cr, wr - 1, 1, 1, -M_PI / 2, 0);
		cairo_arc(cr, wr - 1, hr - 1, 1, 0, M_PI / 2);
		cairo_arc(cr, 1, hr - 1, 1, M_PI / 2, M_PI);
		cairo_arc(cr, 1, 1, 1, M_PI, 3 * M_PI / 2);
		cairo_close_path(cr);
		cairo_restore(cr);
	}
	SetColor(cr, color);
	if (fill) {
		cairo_fill(cr);
	} else {
		cairo_set_line_width(cr, std::max(1.0, std::min(double(penSize), 1000.0)));
		cairo_stroke(cr);
	}
}

void Ellipse(cairo_t* cr, BRect rect, rgb_color color, bool fill, float penSize)
{
	double x0, y0, x1, y1;
	if (!PixelsOf(rect, &x0, &y0, &x1, &y1))
		return;
	RoundRect(cr, rect, float((x1 - x0) / 2), float((y1 - y0) / 2), color, fill, penSize);
}

void DrawBitmap(cairo_t* cr, const BBitmap* bitmap, BRect source, BRect destination)
{
	if (bitmap == nullptr || !Finite(source) || !Finite(destination))
		return;
	if (!source.IsValid() || !destination.IsValid())
		return;
	double x0, y0, x1, y1;
	if (!PixelsOf(destination, &x0, &y0, &x1, &y1))
		return;
	double stepX = StepOf(source.Width(), destination.Width());
	double stepY = StepOf(source.Height(), destination.Height());
	if (!std::isfinite(stepX) || !std::isfinite(stepY) || stepX <= 0 || stepY <= 0)
		return;

	// Only the destination changes, and it starts from the backdrop, so the result does not
	// depend on what was there.
	cairo_save(cr);
	cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
	cairo_clip(cr);
	double cx0, cy0, cx1, cy1;
	cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
	if (cx1 <= cx0 || cy1 <= cy0) {
		cairo_restore(cr);
		return;
	}
	SetColor(cr, kBackdrop);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);

	BitmapLevels* levels = BitmapLevels::For(bitmap);
	bool drawable = levels != nullptr && 1 / stepX < kMaxScale && 1 / stepY < kMaxScale
		&& stepX < kMaxScale && stepY < kMaxScale;
	if (!drawable) {
		cairo_restore(cr);
		return;
	}

	// Where the bitmap itself lands, so that the pad beyond its edges is never shown.
	double bx0 = x0 + (0 - double(source.left)) / stepX;
	double by0 = y0 + (0 - double(source.top)) / stepY;
	double bx1 = x0 + (double(bitmap->Width()) - double(source.left)) / stepX;
	double by1 = y0 + (double(bitmap->Height()) - double(source.top)) / stepY;
	double lx0 = std::max(cx0, std::round(bx0)), ly0 = std::max(cy0, std::round(by0));
	double lx1 = std::min(cx1, std::round(bx1)), ly1 = std::min(cy1, std::round(by1));
	if (lx1 <= lx0 || ly1 <= ly0) {
		cairo_restore(cr);
		return;
	}

	// Shrinking blends the two levels around the destination's size (the nearest larger one
	// and the next smaller one), each sampled bilinearly, by where the size lies between them:
	// it averages about the pixels each destination pixel covers, at a small cost per redraw.
	double shrink = std::min(stepX, stepY);
	double depth = shrink > 1 ? std::log2(shrink) : 0;
	int32 k = levels->DrawableLevel(int32(std::floor(depth)));
	double blend = std::clamp(depth - k, 0.0, 1.0);  // share of level k + 1
	// A picture shrunk by less than a factor of about 1.4 (a screen-sized picture fitted to the
	// screen, say) takes the full picture alone: bilinear sampling does not alias there, and
	// neither the next level nor a second pass is paid for each new picture.
	if (k == 0 && depth < kSingleLevelDepth)
		blend = 0;
	cairo_rectangle(cr, lx0, ly0, lx1 - lx0, ly1 - ly0);
	cairo_clip(cr);
	if (blend < kBlendThreshold || !levels->IsOpaque() || levels->Level(k + 1) == nullptr) {
		// Pictures with alpha take the larger level alone: blending two of them over the
		// backdrop would need a pass through a group, several times the cost.
		PaintLevel(cr, levels, k, source, x0, y0, stepX, stepY, 1.0, CAIRO_OPERATOR_OVER);
	} else {
		PaintLevel(cr, levels, k + 1, source, x0, y0, stepX, stepY, 1.0, CAIRO_OPERATOR_OVER);
		PaintLevel(cr, levels, k, source, x0, y0, stepX, stepY, 1 - blend, CAIRO_OPERATOR_OVER);
	}
	cairo_restore(cr);
}

}  // namespace painter

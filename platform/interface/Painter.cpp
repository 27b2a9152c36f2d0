#include "interface/Painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "interface/BitmapLevels.h"
#include "interface/Resample.h"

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

// Device pixels [x0, x1) x [y0, y1).
struct DeviceRect {
	int32 x0, y0, x1, y1;
};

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


// The part of the destination the bitmap covers (user space, whole pixels).
struct Landing {
	double x0, y0, x1, y1;
};

// Shrinks by the area sample the level at or below a quarter of the shrink (the picture
// itself up to resample::kMaxStep): the level's own averaging then never shows.
int32 AreaLevel(double shrink)
{
	if (shrink < resample::kMaxStep)
		return 0;
	return std::max<int32>(0, int32(std::floor(std::log2(shrink))) - 2);
}

// A draw straight into the pixels of an image surface: the plane to sample, the mapping in
// device pixels, and the device rectangles to fill.
struct Direct {
	resample::Plane plane;
	resample::Axis x, y;
	cairo_surface_t* surface = nullptr;
	std::vector<DeviceRect> rects;
};

// True when the context draws into an image surface of 32-bit pixels without groups, device
// offsets or scales, with a whole-pixel translation and a clip of rectangles, and the mapping
// is a shrink the area sampler takes. Builds the level it needs.
bool PlanDirect(cairo_t* cr, BitmapLevels* levels, BRect source, double x0, double y0,
	double stepX, double stepY, const Landing& land, Direct* direct)
{
	int32 k = AreaLevel(std::min(stepX, stepY));
	double scale = std::ldexp(1.0, -k);
	direct->x = resample::Axis{(double(source.left) - x0 * stepX) * scale, stepX * scale};
	direct->y = resample::Axis{(double(source.top) - y0 * stepY) * scale, stepY * scale};
	if (!resample::Takes(direct->x, direct->y))
		return false;
	cairo_surface_t* target = cairo_get_group_target(cr);
	if (target != cairo_get_target(cr) || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
		return false;
	cairo_format_t format = cairo_image_surface_get_format(target);
	if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
		return false;
	double ox, oy, sx, sy;
	cairo_surface_get_device_offset(target, &ox, &oy);
	cairo_surface_get_device_scale(target, &sx, &sy);
	cairo_matrix_t m;
	cairo_get_matrix(cr, &m);
	if (ox != 0 || oy != 0 || sx != 1 || sy != 1 || m.xx != 1 || m.yy != 1 || m.xy != 0
		|| m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
		return false;
	cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
	bool ok = clip->status == CAIRO_STATUS_SUCCESS;
	int32 width = cairo_image_surface_get_width(target);
	int32 height = cairo_image_surface_get_height(target);
	for (int i = 0; ok && i < clip->num_rectangles; i++) {
		const cairo_rectangle_t& r = clip->rectangles[i];
		double rx0 = std::max(r.x, land.x0), ry0 = std::max(r.y, land.y0);
		double rx1 = std::min(r.x + r.width, land.x1), ry1 = std::min(r.y + r.height, land.y1);
		if (rx0 != std::floor(rx0) || ry0 != std::floor(ry0) || rx1 != std::floor(rx1)
			|| ry1 != std::floor(ry1)) {
			ok = false;
			break;
		}
		DeviceRect d{int32(std::max(0.0, rx0 + m.x0)), int32(std::max(0.0, ry0 + m.y0)),
			int32(std::min(double(width), rx1 + m.x0)), int32(std::min(double(height), ry1 + m.y0))};
		if (d.x1 > d.x0 && d.y1 > d.y0)
			direct->rects.push_back(d);
	}
	cairo_rectangle_list_destroy(clip);
	if (!ok || !levels->Pixels(k, &direct->plane))
		return false;
	// Device pixel X is user pixel X - m.x0.
	direct->x.origin -= direct->x.step * m.x0;
	direct->y.origin -= direct->y.step * m.y0;
	direct->surface = target;
	return true;
}

void DrawDirect(const Direct& d)
{
	cairo_surface_flush(d.surface);
	uint8* pixels = cairo_image_surface_get_data(d.surface);
	int32 stride = cairo_image_surface_get_stride(d.surface);
	uint32 backdrop = 0xff000000u | uint32(kBackdrop.red) << 16 | uint32(kBackdrop.green) << 8
		| kBackdrop.blue;
	for (const DeviceRect& r : d.rects) {
		resample::Shrink(d.plane, d.x, d.y, pixels, stride, r.x0, r.y0, r.x1, r.y1, backdrop);
		cairo_surface_mark_dirty_rectangle(d.surface, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
	}
}

// Draws through cairo: shrinking blends the two levels around the destination's size (the
// nearest larger one and the next smaller one), each sampled bilinearly, by where the size lies
// between them; enlarging samples the picture bilinearly.
void PaintLevels(cairo_t* cr, BitmapLevels* levels, BRect source, double x0, double y0,
	double stepX, double stepY, const Landing& land)
{
	double shrink = std::min(stepX, stepY);
	double depth = shrink > 1 ? std::log2(shrink) : 0;
	int32 k = levels->DrawableLevel(int32(std::floor(depth)));
	double blend = std::clamp(depth - k, 0.0, 1.0);  // share of level k + 1
	// A picture shrunk by less than a factor of about 1.4 takes the full picture alone:
	// bilinear sampling does not alias there.
	if (k == 0 && depth < kSingleLevelDepth)
		blend = 0;
	cairo_rectangle(cr, land.x0, land.y0, land.x1 - land.x0, land.y1 - land.y0);
	cairo_clip(cr);
	bool two = blend >= kBlendThreshold && levels->IsOpaque() && levels->Level(k + 1) != nullptr;
	if (two && blend > 1 - kBlendThreshold) {
		// Nearly all of the smaller level: it alone.
		k++;
		two = false;
	}
	if (!two) {
		// Pictures with alpha take the larger level alone: blending two of them over the
		// backdrop would need a pass through a group, several times the cost.
		PaintLevel(cr, levels, k, source, x0, y0, stepX, stepY, 1.0, CAIRO_OPERATOR_OVER);
	} else {
		PaintLevel(cr, levels, k + 1, source, x0, y0, stepX, stepY, 1.0, CAIRO_OPERATOR_OVER);
		PaintLevel(cr, levels, k, source, x0, y0, stepX, stepY, 1 - blend, CAIRO_OPERATOR_OVER);
	}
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

	// Only the destination changes, and what it shows does not depend on what was there.
	cairo_save(cr);
	cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
	cairo_clip(cr);
	double cx0, cy0, cx1, cy1;
	cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
	if (cx1 <= cx0 || cy1 <= cy0) {
		cairo_restore(cr);
		return;
	}

	BitmapLevels* levels = BitmapLevels::For(bitmap);
	bool drawable = levels != nullptr && 1 / stepX < kMaxScale && 1 / stepY < kMaxScale
		&& stepX < kMaxScale && stepY < kMaxScale;
	// Where the bitmap itself lands, so that the pad beyond its edges is never shown.
	Landing land{};
	if (drawable) {
		double bx0 = x0 + (0 - double(source.left)) / stepX;
		double by0 = y0 + (0 - double(source.top)) / stepY;
		double bx1 = x0 + (double(bitmap->Width()) - double(source.left)) / stepX;
		double by1 = y0 + (double(bitmap->Height()) - double(source.top)) / stepY;
		land.x0 = std::max(cx0, std::round(bx0));
		land.y0 = std::max(cy0, std::round(by0));
		land.x1 = std::min(cx1, std::round(bx1));
		land.y1 = std::min(cy1, std::round(by1));
	}
	bool lands = drawable && land.x1 > land.x0 && land.y1 > land.y0;
	Direct direct;
	bool straight = lands && PlanDirect(cr, levels, source, x0, y0, stepX, stepY, land, &direct);
	bool covered = straight && land.x0 <= cx0 && land.y0 <= cy0 && land.x1 >= cx1 && land.y1 >= cy1;
	// The backdrop shows where the picture does not land (and under a picture with alpha).
	if (!covered) {
		SetColor(cr, kBackdrop);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint(cr);
	}
	if (straight)
		DrawDirect(direct);
	else if (lands)
		PaintLevels(cr, levels, source, x0, y0, stepX, stepY, land);
	cairo_restore(cr);
}

}  // namespace painter

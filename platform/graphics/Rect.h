// A rectangle in float coordinates. Its extents are right - left and bottom - top, one less
// than the number of pixels it covers; the empty rectangle is (0, 0, -1, -1).
#pragma once

#include <algorithm>

#include "graphics/Point.h"

// Edges are inclusive: ten pixel columns from 0 are left 0, right 9. Crossed edges are neither
// swapped nor refused, so a result can be invalid and callers test IsValid where that matters.
class BRect {
public:
	float left = 0, top = 0, right = -1, bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y) {}

	void Set(float l, float t, float r, float b) { left = l; top = t; right = r; bottom = b; }
	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	// Pixel counts of an integral rectangle: the extent plus one.
	constexpr int32 IntegerWidth() const { return int32(right - left); }
	constexpr int32 IntegerHeight() const { return int32(bottom - top); }
	// Equal edges are valid, since such a rectangle still covers one pixel column or row.
	constexpr bool IsValid() const { return left <= right && top <= bottom; }
	constexpr BPoint LeftTop() const { return BPoint(left, top); }
	constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
	constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
	constexpr BPoint RightTop() const { return BPoint(right, top); }

	void OffsetBy(float dx, float dy) { left += dx; right += dx; top += dy; bottom += dy; }
	void OffsetBy(BPoint p) { OffsetBy(p.x, p.y); }
	// The right and bottom edges move by the same distance as the left and top, so the size is
	// kept: (10, 10, 19, 19) moved to (0, 0) becomes (0, 0, 9, 9).
	void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
	void OffsetTo(BPoint p) { OffsetTo(p.x, p.y); }
	BRect OffsetByCopy(float dx, float dy) const { BRect r = *this; r.OffsetBy(dx, dy); return r; }
	BRect OffsetToCopy(float x, float y) const { BRect r = *this; r.OffsetTo(x, y); return r; }
	// The extent shrinks by twice the argument, and a negative one grows it. Too large an inset
	// crosses the edges: (0, 0, 9, 9) inset by 5 is (5, 5, 4, 4), which is invalid.
	void InsetBy(float dx, float dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
	BRect InsetByCopy(float dx, float dy) const { BRect r = *this; r.InsetBy(dx, dy); return r; }

	constexpr bool Contains(BPoint p) const
	{
		return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
	}
	constexpr bool Contains(const BRect& r) const
	{
		// Validity is not checked: the empty (0, 0, -1, -1) counts as contained in (0, 0, 9, 9).
		return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
	}
	constexpr bool Intersects(const BRect& r) const
	{
		// A shared edge is an overlap of one pixel: spans 0..9 and 9..20 meet, 0..9 and 10..20 do
		// not.
		return IsValid() && r.IsValid() && std::max(left, r.left) <= std::min(right, r.right)
			&& std::max(top, r.top) <= std::min(bottom, r.bottom);
	}
	// Intersection; invalid when the two do not meet.
	constexpr BRect operator&(const BRect& r) const
	{
		return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
			std::min(bottom, r.bottom));
	}
	// Union; an invalid operand contributes nothing.
	constexpr BRect operator|(const BRect& r) const
	{
		// This lets a default BRect start off a running union.
		if (!IsValid())
			return r;
		if (!r.IsValid())
			return *this;
		return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
			std::max(bottom, r.bottom));
	}
	constexpr bool operator==(const BRect& r) const
	{
		return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
	}
	constexpr bool operator!=(const BRect& r) const { return !(*this == r); }
};

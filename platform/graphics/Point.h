// A point in a float coordinate system with y growing downwards.
#pragma once

#include "support/SupportDefs.h"

// A plain pair of floats whose default value is the origin. Equality compares exactly, so two
// points reached by different arithmetic can differ in the last bit and compare unequal, and a NaN
// coordinate makes a point unequal even to itself.
class BPoint {
public:
	float x = 0, y = 0;

	constexpr BPoint() = default;
	constexpr BPoint(float px, float py) : x(px), y(py) {}

	void Set(float px, float py) { x = px; y = py; }
	constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
	constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
	BPoint& operator+=(const BPoint& o) { x += o.x; y += o.y; return *this; }
	BPoint& operator-=(const BPoint& o) { x -= o.x; y -= o.y; return *this; }
	constexpr bool operator==(const BPoint& o) const { return x == o.x && y == o.y; }
	constexpr bool operator!=(const BPoint& o) const { return !(*this == o); }
};

constexpr BPoint B_ORIGIN(0, 0);

/*
 * Keeps a value within a range, shows it as a thumb on a track between two arrow boxes, and
 * scrolls a target view to match. Clicks, drags and wheel turns all end in SetValue, which clamps,
 * repaints and calls ValueChanged to scroll the target. A position reported through
 * TargetScrolledTo is stored without calling ValueChanged, so bar and target do not drive each
 * other in a loop. ThumbRect supplies the geometry for drawing, hit testing and dragging alike, so
 * what is seen is what the mouse hits. Bar and target point at each other, and both links have to
 * change together.
 */
#include "interface/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Window.h"
#include "support/AppDefs.h"

namespace {

// A notch of the wheel moves a bar by this many small steps.
constexpr float kStepsPerNotch = 3;

// The track never shrinks the thumb below this, so it stays a target for the mouse.
constexpr float kMinThumbLength = 10;

constexpr rgb_color kTrackColor = {0xb8, 0xb8, 0xb8, 0xff};
constexpr rgb_color kFaceColor = {0xe4, 0xe4, 0xe4, 0xff};
constexpr rgb_color kEdgeColor = {0x78, 0x78, 0x78, 0xff};
constexpr rgb_color kLightColor = {0xff, 0xff, 0xff, 0xff};
constexpr rgb_color kArrowColor = {0x30, 0x30, 0x30, 0xff};

// The resizing mode that keeps a bar along its edge of the parent.
uint32 ResizingModeFor(orientation direction)
{
	return direction == B_VERTICAL ? (B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM)
								   : (B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
}

}  // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	: BView(frame, name, ResizingModeFor(direction), B_WILL_DRAW | B_FRAME_EVENTS),
	  fOrientation(direction)
{
	// A rejected range leaves the default 0 to 0, which pins the value at 0. ClampToRange relies
	// on fMin <= fMax, so bad ends must never be stored.
	if (std::isfinite(min) && std::isfinite(max) && min <= max) {
		fMin = min;
		fMax = max;
	}
	fValue = ClampToRange(0);
	SetViewColor(kTrackColor);
	SetTarget(target);
}

BScrollBar::~BScrollBar()
{
	// Otherwise the target would keep a pointer to a destroyed bar. Unlink calls into the target,
	// so fTarget must be null or still alive here.
	Unlink();
}

void BScrollBar::Unlink()
{
	// The target may already answer to another bar on this axis; only a link that points here is
	// cleared.
	if (fTarget != nullptr && fTarget->ScrollBar(fOrientation) == this)
		fTarget->SetScrollBar(fOrientation, nullptr);
	fTarget = nullptr;
}

void BScrollBar::SetTarget(BView* target)
{
	Unlink();
	fTarget = target;
	if (fTarget != nullptr) {
		// A target has one bar per axis. The bar being replaced loses its target, so it can no
		// longer scroll a view that has stopped reporting to it.
		if (BScrollBar* previous = fTarget->ScrollBar(fOrientation))
			previous->fTarget = nullptr;
		fTarget->SetScrollBar(fOrientation, this);
	}
}

float BScrollBar::ClampToRange(float value) const
{
	return std::clamp(value, fMin, fMax);
}

void BScrollBar::SetValue(float value)
{
	// NaN would pass through the clamp and differ from every stored value, so it has to be stopped
	// first.
	if (std::isnan(value))
		return;
	value = ClampToRange(value);
	if (value == fValue)
		return;
	// Stored before ValueChanged runs, so an override, or a target reporting the same position
	// back, already finds the new value.
	fValue = value;
	Invalidate();
	ValueChanged(fValue);
}

void BScrollBar::SetValueWithoutScrolling(float value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	// Only the bar's own axis changes; the other coordinate is passed back as it is.
	BRect bounds = fTarget->Bounds();
	if (fOrientation == B_HORIZONTAL)
		fTarget->ScrollTo(BPoint(newValue, bounds.top));
	else
		fTarget->ScrollTo(BPoint(bounds.left, newValue));
}

// Returns the clamped position, so the caller can stop where the bar stops. NaN yields the current
// value.
float BScrollBar::TargetScrolledTo(float position)
{
	if (std::isnan(position))
		return fValue;
	float kept = ClampToRange(position);
	SetValueWithoutScrolling(kept);
	return kept;
}

void BScrollBar::SetRange(float min, float max)
{
	if (!std::isfinite(min) || !std::isfinite(max) || min > max)
		return;
	if (min == fMin && max == fMax)
		return;
	fMin = min;
	fMax = max;
	// The thumb's place depends on the range, so a repaint is needed even when the value stays.
	// SetValue then clamps against the new ends and scrolls only if that moves the value.
	Invalidate();
	SetValue(fValue);
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void BScrollBar::SetProportion(float proportion)
{
	if (proportion == fProportion)
		return;
	fProportion = proportion;
	Invalidate();
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
	if (std::isfinite(smallStep) && smallStep >= 0)
		fSmallStep = smallStep;
	if (std::isfinite(largeStep) && largeStep >= 0)
		fLargeStep = largeStep;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (largeStep != nullptr)
		*largeStep = fLargeStep;
}

void BScrollBar::MakeFocus(bool /*focus*/)
{
	// A scroll bar is worked with the mouse only: keys keep going where they went.
}

// Geometry. Along the axis the bar is: an arrow box, the track, an arrow box; each arrow box
// is as long as the bar is thick.

float BScrollBar::Length() const
{
	BRect b = Bounds();
	return fOrientation == B_HORIZONTAL ? b.Width() + 1 : b.Height() + 1;
}

float BScrollBar::Thickness() const
{
	BRect b = Bounds();
	return fOrientation == B_HORIZONTAL ? b.Height() + 1 : b.Width() + 1;
}

float BScrollBar::Along(BPoint p) const
{
	BRect b = Bounds();
	return fOrientation == B_HORIZONTAL ? p.x - b.left : p.y - b.top;
}

// For a vertical bar 200 long and 16 thick, the arrows take 16 each and the track 168. A
// proportion of 0.25 gives a thumb of 42, and value 50 in 0 to 100 starts it at 16 + 126 * 0.5 =
// 79, so it covers 79 to 120. With no track left the rectangle is invalid.
BRect BScrollBar::ThumbRect() const
{
	// Half the length at most, so the two arrow boxes never overlap on a short bar.
	float arrow = std::min(Thickness(), Length() / 2);
	float track = std::max(0.0f, Length() - 2 * arrow);
	// A share below one sizes the thumb; anything else (NaN, infinite, above one), or a range
	// with nowhere to go, fills the track.
	bool share = fProportion > 0 && fProportion < 1;
	float thumb = track;
	// The lower bound is itself limited to the track, since clamp needs its low end no higher than
	// its high end. A proportion of 0 gives the shortest thumb.
	if (fMax > fMin && (share || fProportion == 0))
		thumb = std::clamp(track * (share ? fProportion : 0), std::min(kMinThumbLength, track), track);
	float start = arrow;
	if (fMax > fMin)
		start += (track - thumb) * ((fValue - fMin) / (fMax - fMin));
	start = std::floor(start);
	thumb = std::floor(thumb);

	BRect b = Bounds();
	if (fOrientation == B_HORIZONTAL)
		return BRect(b.left + start, b.top, b.left + start + thumb - 1, b.bottom);
	return BRect(b.left, b.top + start, b.right, b.top + start + thumb - 1);
}

BScrollBar::Part BScrollBar::PartAt(BPoint where) const
{
	if (!Bounds().Contains(where))
		return Part::kNone;
	float arrow = std::min(Thickness(), Length() / 2);
	float at = Along(where);
	if (at < arrow)
		return Part::kDecrementArrow;
	if (at >= Length() - arrow)
		return Part::kIncrementArrow;
	BRect thumb = ThumbRect();
	if (thumb.Contains(where))
		return Part::kThumb;
	return at < Along(thumb.LeftTop()) ? Part::kTrackBefore : Part::kTrackAfter;
}

// Drawing.

void BScrollBar::Draw(BRect /*updateRect*/)
{
	BRect b = Bounds();
	SetHighColor(kTrackColor);
	FillRect(b);
	SetHighColor(kEdgeColor);
	StrokeRect(b);

	float arrow = std::min(Thickness(), Length() / 2);
	BRect first = b, last = b;
	if (fOrientation == B_HORIZONTAL) {
		first.right = b.left + arrow - 1;
		last.left = b.right - arrow + 1;
	} else {
		first.bottom = b.top + arrow - 1;
		last.top = b.bottom - arrow + 1;
	}
	DrawArrow(first, false);
	DrawArrow(last, true);

	BRect thumb = ThumbRect();
	if (!thumb.IsValid())
		return;
	SetHighColor(kFaceColor);
	FillRect(thumb);
	SetHighColor(kLightColor);
	StrokeLine(thumb.LeftBottom(), thumb.LeftTop());
	StrokeLine(thumb.LeftTop(), thumb.RightTop());
	SetHighColor(kEdgeColor);
	StrokeRect(thumb);
}

void BScrollBar::DrawArrow(BRect box, bool towardsEnd)
{
	SetHighColor(kFaceColor);
	FillRect(box);
	SetHighColor(kEdgeColor);
	StrokeRect(box);

	// A small solid triangle, drawn as a stack of one-pixel rows that widen away from
	// its tip.
	SetHighColor(kArrowColor);
	float cx = std::floor((box.left + box.right) / 2), cy = std::floor((box.top + box.bottom) / 2);
	// A box 16 pixels wide has Width() 15, giving 3 + 1 = 4 rows; the widest row is then 7 pixels.
	const int rows = std::max(2, int(std::min(box.Width(), box.Height()) / 4) + 1);
	float tip = (fOrientation == B_HORIZONTAL ? cx : cy) - float(rows / 2);
	for (int i = 0; i < rows; i++) {
		// Row 0 is the single-pixel tip, so counting down puts it on the far side for the arrow
		// that points to the end.
		float at = towardsEnd ? tip + float(rows - 1 - i) : tip + float(i);
		float half = float(i);
		if (fOrientation == B_HORIZONTAL)
			FillRect(BRect(at, cy - half, at, cy + half));
		else
			FillRect(BRect(cx - half, at, cx + half, at));
	}
}

// The mouse: arrows step by the small step, the track by the large one, the thumb drags.

void BScrollBar::MouseDown(BPoint where)
{
	fPressedPart = PartAt(where);
	switch (fPressedPart) {
		case Part::kDecrementArrow: SetValue(fValue - fSmallStep); break;
		case Part::kIncrementArrow: SetValue(fValue + fSmallStep); break;
		case Part::kTrackBefore: SetValue(fValue - fLargeStep); break;
		case Part::kTrackAfter: SetValue(fValue + fLargeStep); break;
		case Part::kThumb: {
			BRect thumb = ThumbRect();
			fDragging = true;
			// Remembering where the thumb was grabbed keeps it from jumping to the pointer on the
			// first move.
			fDragOffset = Along(where) - Along(thumb.LeftTop());
			// Pointer events then keep coming outside the bar, so a drag survives the mouse
			// sliding off it.
			SetMouseEventMask(B_POINTER_EVENTS);
			break;
		}
		case Part::kNone: break;
	}
}

void BScrollBar::MouseMoved(BPoint where, uint32 /*transit*/, const BMessage* /*dragMessage*/)
{
	if (!fDragging)
		return;
	BRect thumb = ThumbRect();
	float thumbLength = fOrientation == B_HORIZONTAL ? thumb.Width() + 1 : thumb.Height() + 1;
	float arrow = std::min(Thickness(), Length() / 2);
	// The distance the thumb's start can move. When it is zero there is nothing to drag, and the
	// check below also prevents a division by zero.
	float travel = Length() - 2 * arrow - thumbLength;
	if (travel <= 0 || fMax <= fMin)
		return;
	float start = Along(where) - fDragOffset - arrow;
	// With the thumb of 42 above, travel is 126. Grabbed 6 pixels in and moved to 148, start is
	// 148 - 6 - 16 = 126, which gives fMax. Positions past either end are clamped by SetValue.
	SetValue(fMin + (fMax - fMin) * (start / travel));
}

void BScrollBar::MouseUp(BPoint /*where*/)
{
	fDragging = false;
	fPressedPart = Part::kNone;
}

// The wheel.

bool BScrollBar::ScrollByWheel(const BMessage* message, BScrollBar* horizontal, BScrollBar* vertical)
{
	if (message == nullptr || message->what != B_MOUSE_WHEEL_CHANGED)
		return false;
	float dx = 0, dy = 0;
	message->FindFloat("be:wheel_delta_x", &dx);
	message->FindFloat("be:wheel_delta_y", &dy);
	int32 mods = 0;
	// A message without modifiers falls back on the keys held now.
	if (message->FindInt32("modifiers", &mods) != B_OK)
		mods = int32(modifiers());
	if (!std::isfinite(dx))
		dx = 0;
	if (!std::isfinite(dy))
		dy = 0;
	// Shift turns the wheel sideways, as does a view that only scrolls sideways.
	if (dy != 0 && ((uint32(mods) & B_SHIFT_KEY) != 0 || vertical == nullptr)) {
		// Added rather than assigned, so a diagonal turn keeps its sideways part.
		dx += dy;
		dy = 0;
	}
	bool moved = false;
	auto scroll = [&](BScrollBar* bar, float notches) {
		if (bar == nullptr || notches == 0)
			return;
		float before = bar->Value();
		bar->SetValue(before + notches * bar->fSmallStep * kStepsPerNotch);
		// Compares the value after clamping, so a bar already at its end does not count as moved.
		moved = moved || bar->Value() != before;
	};
	scroll(horizontal, dx);
	scroll(vertical, dy);
	return moved;
}

void BScrollBar::MessageReceived(BMessage* message)
{
	if (message != nullptr && message->what == B_MOUSE_WHEEL_CHANGED) {
		// Over a bar, a turn either way moves that bar.
		float dx = 0, dy = 0;
		message->FindFloat("be:wheel_delta_x", &dx);
		message->FindFloat("be:wheel_delta_y", &dy);
		BMessage along(B_MOUSE_WHEEL_CHANGED);
		// Both deltas are summed onto this bar's axis, with a non-finite one counted as 0.
		along.AddFloat(fOrientation == B_HORIZONTAL ? "be:wheel_delta_x" : "be:wheel_delta_y",
			(std::isfinite(dx) ? dx : 0) + (std::isfinite(dy) ? dy : 0));
		// An explicit 0 stops the lookup of held keys. Otherwise Shift would send a vertical bar's
		// turn to the horizontal bar, which is null here, and nothing would move.
		along.AddInt32("modifiers", 0);
		ScrollByWheel(&along, fOrientation == B_HORIZONTAL ? this : nullptr,
			fOrientation == B_VERTICAL ? this : nullptr);
		return;
	}
	BView::MessageReceived(message);
}

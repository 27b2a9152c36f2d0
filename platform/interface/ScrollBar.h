// A scroll bar: a value within a range that scrolls a target view along one axis. The bar and
// its target stay in step both ways: a new value scrolls the target, and the target's own
// ScrollBy/ScrollTo moves the bar. The bar never takes the keyboard focus.
#pragma once

#include "interface/View.h"

class BScrollBar : public BView {
public:
	// The bar targets `target` (may be NULL) along `direction`; its value starts at the value
	// in [min, max] nearest to 0. The target is not owned.
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	~BScrollBar() override;

	// Retargets the bar; the old target forgets it, the new one answers it from ScrollBar().
	void SetTarget(BView* target);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }

	// The value is kept within the range; a NaN is ignored. A change calls ValueChanged.
	void SetValue(float value);
	float Value() const { return fValue; }

	// A range whose ends are swapped or not finite is ignored. The value is pulled into the
	// new range (which scrolls the target when it moves).
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;

	// The visible share of the target's content. Any float is accepted and kept as given;
	// values that are not a share below 1 (above 1, infinite, NaN) draw a thumb that fills
	// the track.
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }

	// Small steps move by one arrow click, large steps by one click in the track. Negative
	// or non-finite steps are ignored.
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;

	// Called after the value changed; the base scrolls the target to it.
	virtual void ValueChanged(float newValue);

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void MakeFocus(bool focus = true) override;
	// A wheel turn over the bar scrolls it (B_MOUSE_WHEEL_CHANGED); the rest goes to BView.
	void MessageReceived(BMessage* message) override;

	// For BView::ScrollTo only: moves the bar to where the target scrolled, without scrolling
	// the target again, and returns the position kept within the bar's range.
	float TargetScrolledTo(float position);

	// A wheel turn (B_MOUSE_WHEEL_CHANGED) for a pair of bars, either of them NULL: each notch
	// moves a bar by three of its small steps. A vertical turn scrolls the vertical bar, or
	// the horizontal one with Shift held or when there is no vertical bar; a sideways turn
	// scrolls the horizontal bar. False when the message is not a wheel turn or no bar moved.
	static bool ScrollByWheel(const BMessage* message, BScrollBar* horizontal, BScrollBar* vertical);

private:
	enum class Part { kNone, kDecrementArrow, kIncrementArrow, kTrackBefore, kTrackAfter, kThumb };

	float Length() const;         // along the bar's axis, in pixels
	float Thickness() const;      // across it
	float Along(BPoint p) const;  // the coordinate of p along the axis
	BRect ThumbRect() const;
	Part PartAt(BPoint where) const;
	void DrawArrow(BRect box, bool towardsEnd);
	float ClampToRange(float value) const;
	void SetValueWithoutScrolling(float value);
	void Unlink();

	BView* fTarget = nullptr;
	orientation fOrientation;
	float fMin = 0, fMax = 0;
	float fValue = 0;
	float fProportion = 0;
	float fSmallStep = 1, fLargeStep = 10;

	bool fDragging = false;
	float fDragOffset = 0;  // from the thumb's start to where it was grabbed, along the axis
	Part fPressedPart = Part::kNone;
};

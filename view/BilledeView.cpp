#include "view/BilledeView.h"

#include <cmath>
#include <cstdio>

#include "app/Application.h"
#include "defs/SlideDefs.h"
#include "graphics/Bitmap.h"
#include "interface/DrawingAhead.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"
#include "support/AppDefs.h"

namespace {

// One arrow press moves the picture by this many view units (pixels of the scaled picture).
constexpr float kScrollStep = 10;
// A step towards the start scrolls only from above this value; at or below it the bar goes to 0,
// so the start is always reached exactly.
constexpr float kStartThreshold = 10;
// An arrow click moves an eighth of the visible part, a page half of it.
constexpr float kSmallStepShare = 0.125f;
constexpr float kLargeStepShare = 0.5f;

void PostToApplication(uint32 command)
{
	if (be_app != NULL)
		(void)be_app->PostMessage(command);  // a lost command is not reported
}

// What the view shows where it has no picture to draw.
constexpr rgb_color kNothingColor = {255, 255, 255, 255};

float NonNegative(float value)
{
	return value < 0 ? 0 : value;
}

}  // namespace

QELBilledeView::QELBilledeView(BRect frame, float scale, BBitmap* bitmap)
	: BView(frame, "imageView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
	  fScale(scale),
	  fBitmap(bitmap)
{
	// Only newly exposed parts are redrawn after a resize, and nothing is erased before Draw:
	// the picture covers what it shows.
	SetFlags(Flags() & ~uint32(B_FULL_UPDATE_ON_RESIZE));
	SetViewColor(B_TRANSPARENT_32_BIT);
	FixupScrollbars();
	Invalidate();
}

QELBilledeView::~QELBilledeView()
{
	delete fBitmap;
}

void QELBilledeView::AttachedToWindow()
{
	// The scroll bars exist and target the view only now.
	FixupScrollbars();
	SetViewColor(B_TRANSPARENT_32_BIT);
}

void QELBilledeView::Draw(BRect updateRect)
{
	// A factor that maps no bitmap pixel onto the view (0, negative, not finite) would give a
	// source rectangle of no finite size: no picture is drawn then, only the view's colour for
	// nothing (nothing under the view paints it: the scroll view around it leaves it alone).
	if (fBitmap == NULL || !(fScale > 0) || !std::isfinite(fScale)) {
		SetHighColor(kNothingColor);
		FillRect(updateRect);
		return;
	}
	DrawBitmap(fBitmap, SourceOf(updateRect, fScale), updateRect);
}

BRect QELBilledeView::SourceOf(BRect update, float scale)
{
	return BRect(update.left / scale, update.top / scale, update.right / scale,
		update.bottom / scale);
}

std::unique_ptr<BDrawingAhead> QELBilledeView::PlanDrawingAhead(const BBitmap& bitmap, float scale)
{
	if (!(scale > 0) || !std::isfinite(scale))
		return nullptr;
	// FixupScrollbars after the flip: the bars' ranges for the new picture, which move the
	// view only when it stands beyond them.
	BRect bounds = Bounds();
	BRect pixels = bitmap.Bounds();
	float width = float(std::floor(double(pixels.right) * double(scale)));
	float height = float(std::floor(double(pixels.bottom) * double(scale)));
	float horizontalMax = NonNegative(width - (bounds.right - bounds.left));
	float verticalMax = NonNegative(height - (bounds.bottom - bounds.top));
	if (bounds.left < 0 || bounds.top < 0 || bounds.left > horizontalMax || bounds.top > verticalMax)
		return nullptr;
	BRect update = WholeUpdateRect();
	if (!update.IsValid())
		return nullptr;
	return BeginDrawingAhead(&bitmap, SourceOf(update, scale), update);
}

void QELBilledeView::FrameResized(float newWidth, float newHeight)
{
	FixupScrollbars();
	BView::FrameResized(newWidth, newHeight);
}

QELBilledeView::ScrollExtents QELBilledeView::Extents()
{
	BRect bounds = Bounds();
	ScrollExtents extents;
	extents.viewWidth = bounds.right - bounds.left;
	extents.viewHeight = bounds.bottom - bounds.top;
	extents.pictureWidth = 1.0f;
	extents.pictureHeight = 1.0f;
	if (fBitmap != NULL)
		GetScaledImageSize(&extents.pictureWidth, &extents.pictureHeight);
	extents.horizontalMax = NonNegative(extents.pictureWidth - extents.viewWidth);
	extents.verticalMax = NonNegative(extents.pictureHeight - extents.viewHeight);
	return extents;
}

void QELBilledeView::FixupScrollbars()
{
	ScrollExtents e = Extents();
	if (fBitmap == NULL) {
		fputs("Image is null\n", stderr);
		fflush(stderr);
	}

	// A picture of width 0 gives an infinite proportion; the bar takes it as "all visible".
	if (BScrollBar* bar = ScrollBar(B_HORIZONTAL)) {
		bar->SetProportion(e.viewWidth / e.pictureWidth);
		bar->SetRange(0, e.horizontalMax);
		bar->SetSteps(e.viewWidth * kSmallStepShare, e.viewWidth * kLargeStepShare);
	}
	if (BScrollBar* bar = ScrollBar(B_VERTICAL)) {
		bar->SetProportion(e.viewHeight / e.pictureHeight);
		bar->SetRange(0, e.verticalMax);
		bar->SetSteps(e.viewHeight * kSmallStepShare, e.viewHeight * kLargeStepShare);
	}
}

void QELBilledeView::SetScale(float scale)
{
	fScale = scale;
	FixupScrollbars();
	Invalidate();
}

void QELBilledeView::FlipPicture(BBitmap* bitmap, float scale)
{
	BWindow* window = Window();
	if (window == NULL || !window->Lock())
		return;
	BBitmap* previous = fBitmap;
	fBitmap = bitmap;
	if (previous != NULL && previous != bitmap)
		delete previous;
	fScale = scale;
	FixupScrollbars();
	Invalidate();
	window->Unlock();
}

void QELBilledeView::GetImageSize(float* width, float* height)
{
	ImageSize(1.0f, width, height);
}

void QELBilledeView::GetScaledImageSize(float* width, float* height)
{
	ImageSize(fScale, width, height);
}

// The product of the two floats is exact in double precision; it is rounded down before it is
// held as a float again.
void QELBilledeView::ImageSize(float factor, float* width, float* height)
{
	float w = 0;
	float h = 0;
	BWindow* window = Window();
	if (window != NULL && window->Lock()) {
		if (fBitmap != NULL) {
			BRect bounds = fBitmap->Bounds();
			w = float(std::floor(double(bounds.right) * double(factor)));
			h = float(std::floor(double(bounds.bottom) * double(factor)));
		}
		window->Unlock();
	}
	if (width != NULL)
		*width = w;
	if (height != NULL)
		*height = h;
}

void QELBilledeView::KeyDown(const char* bytes, int32 numBytes)
{
	BWindow* window = Window();
	ScrollExtents e = Extents();

	// Only the first byte counts; bytes from 0x80 on (a multi-byte character) match nothing.
	uint8 key = (bytes != NULL && numBytes > 0) ? static_cast<uint8>(bytes[0]) : 0;
	switch (key) {
		case B_HOME: PostToApplication(kShowFirst); break;
		case B_END: PostToApplication(kShowLast); break;
		case B_PAGE_UP: PostToApplication(kShowPrev); break;
		case B_PAGE_DOWN: PostToApplication(kShowNext); break;
		case B_DELETE: PostToApplication(kDeleteEntry); break;
		case B_LEFT_ARROW: ScrollAlong(B_HORIZONTAL, false, e.horizontalMax); break;
		case B_RIGHT_ARROW: ScrollAlong(B_HORIZONTAL, true, e.horizontalMax); break;
		case B_UP_ARROW: ScrollAlong(B_VERTICAL, false, e.verticalMax); break;
		case B_DOWN_ARROW: ScrollAlong(B_VERTICAL, true, e.verticalMax); break;
		case '*':
			if (window != NULL)
				(void)window->PostMessage(kScaleNormal);
			break;
		case '+':
			if (window != NULL)
				(void)window->PostMessage(kScaleLarger);
			break;
		case '-':
			if (window != NULL)
				(void)window->PostMessage(kScaleSmaller);
			break;
		default: break;
	}
	BView::KeyDown(bytes, numBytes);
}

// Every press moves by one step; a press that would reach or pass an end lands on that end.
void QELBilledeView::ScrollAlong(orientation direction, bool towardsEnd, float maximum)
{
	BScrollBar* bar = ScrollBar(direction);
	if (bar == NULL)
		return;
	float step = 0;
	if (!towardsEnd) {
		if (bar->Value() <= kStartThreshold) {
			bar->SetValue(0);
			return;
		}
		step = -kScrollStep;
	} else if (bar->Value() + kScrollStep < maximum)
		step = kScrollStep;
	else {
		bar->SetValue(maximum);
		return;
	}
	if (direction == B_HORIZONTAL)
		ScrollBy(step, 0);
	else
		ScrollBy(0, step);
}

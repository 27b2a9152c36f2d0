// The picture view: draws one bitmap at a scale factor and keeps the two scroll bars of the
// scroll view around it matched to the scaled picture. Its own coordinates are those of the
// scaled picture: the view point (x, y) shows the bitmap point (x / factor, y / factor).
//
// Sizes follow the rectangle convention: a width is right - left, one less than the pixels.
#pragma once

#include <memory>

#include "interface/InterfaceDefs.h"
#include "interface/View.h"

#include "graphics/Forward.h"

class QELBilledeView : public BView {
public:
	// Takes ownership of `bitmap` (NULL allowed: the view then draws nothing).
	QELBilledeView(BRect frame, float scale, BBitmap* bitmap);
	// Deletes the bitmap held.
	~QELBilledeView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	// Arrows scroll; Home, End, Page Up, Page Down and Delete post navigation to the
	// application; '+', '-' and '*' post factor steps to the window.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float newWidth, float newHeight) override;

	// Fits the proportion, range and steps of each scroll bar that targets the view.
	void FixupScrollbars();
	// The caller holds the window's lock. The factor is taken as given.
	void SetScale(float scale);
	// Takes `bitmap` over and deletes the one held, under the window's lock; callable from any
	// thread. Without a window, or when its lock fails, nothing changes and `bitmap` stays the
	// caller's.
	void FlipPicture(BBitmap* bitmap, float scale);
	// With the window locked: a drawing of `bitmap` at `scale` as FlipPicture(bitmap, scale)
	// followed by the update would draw it (BView::BeginDrawingAhead); NULL when that flip would
	// scroll the view (the picture is smaller than the offset it stands at) or nothing shows.
	// The view must keep its size.
	std::unique_ptr<BDrawingAhead> PlanDrawingAhead(const BBitmap& bitmap, float scale);
	// The unscaled and the scaled extents of the picture (floor of bounds right and bottom, the
	// latter times the factor). 0 and 0 without a window, when its lock fails, or without a
	// bitmap. Either pointer may be NULL.
	void GetImageSize(float* width, float* height);
	void GetScaledImageSize(float* width, float* height);

	float Scale() const { return fScale; }
	const BBitmap* Bitmap() const { return fBitmap; }

private:
	// The visible part and the scaled picture (1 x 1 without a bitmap), and how far each bar
	// scrolls.
	struct ScrollExtents {
		float viewWidth;
		float viewHeight;
		float pictureWidth;
		float pictureHeight;
		float horizontalMax;
		float verticalMax;
	};

	// What Draw maps onto `update`.
	static BRect SourceOf(BRect update, float scale);
	ScrollExtents Extents();
	void ImageSize(float factor, float* width, float* height);
	void ScrollAlong(orientation direction, bool towardsEnd, float maximum);

	float fScale;
	BBitmap* fBitmap;
};

// The viewer window: a menu bar over a scroll view that wraps the picture view. The window
// sizes itself around every picture, within the screen, by the scale mode of its own copy of
// the settings, and reports that copy to the application after every change of the mode or of
// the pop-panel switch.
//
// Threads: built by the application's thread before it is shown; from Show on, its messages
// run in its own thread. FlipPicture is called from the application's thread with the window
// locked.
#pragma once

#include <memory>

#include "defs/SlideDefs.h"
#include "interface/Window.h"

#include "app/Forward.h"
#include "graphics/Forward.h"
#include "interface/Forward.h"

class BDrawingAhead;

class QELBilledeView;

class SlideWin : public BWindow {
public:
	// Builds the whole window around `bitmap` (not NULL; owned by the picture view from now
	// on) and fits it to the picture. Does not show it.
	SlideWin(setting_struct settings, BBitmap* bitmap, const char* title);
	// Nothing of its own: the platform window deletes the views, and the picture view its bitmap.
	~SlideWin() override = default;

	void MessageReceived(BMessage* message) override;
	// Tells the application the window closes, and agrees.
	bool QuitRequested() override;

	void CreateMenuBar();
	// The picture view's frame in window coordinates: below the menu bar, clear of the two
	// scroll bars.
	BRect GetViewFrame();
	// Takes over a settings record (or a message of the window key set), sets the marks and
	// moves and resizes the window to the stored frame.
	void ReceiveSettings(setting_struct settings);
	void ReceiveSettings(BMessage* message);
	void UpdateMenus();
	// Posts the settings to the application in the preference key set.
	void PostSettings();

	// Decides the factor by the scale mode for a picture of these extents (height first) and
	// sizes the window for it.
	void ZoomWindow(float height, float width);
	// Clamps the current factor, hands it to the picture view and sizes the window for it.
	void ScaleView();
	// Refits the window to the picture held, under the current mode.
	void UpdateWindow();
	// Shows another picture (owned by the view from now on) under another title.
	void FlipPicture(BBitmap* bitmap, const char* title);
	// Draws `bitmap` ahead, as FlipPicture would show it, while the window shows another
	// picture: the window behind `window` is locked only to plan the drawing and to hand it
	// over, not while it draws. Nothing is drawn when the picture would change the window's size
	// or scroll the view. Any thread but the window's; the bitmap must not change meanwhile.
	// True when the drawing was handed to the window.
	static bool DrawAhead(const BMessenger& window, const BBitmap& bitmap);

	const setting_struct& Settings() const { return fSettings; }
	QELBilledeView* ImageView() const { return fImageView; }
	BMenuBar* MenuBar() const { return fMenuBar; }

private:
	// One '+' or '-' step; a double, added to the float factor and rounded back.
	static constexpr double kFactorStepSize = 0.1;

	// The factor by the scale mode for a picture of these extents, and the window's size.
	struct Fit {
		float factor;
		float width, height;
	};
	Fit FitPicture(float height, float width);
	std::unique_ptr<BDrawingAhead> PlanDrawingAhead(const BBitmap& bitmap);

	float MenuBarBottom() const { return fMenuBarBounds.bottom; }
	BRect ScreenFrame();
	void StepFactor(double step);
	void SetScaleMode(int32 mode, bool refit);
	void PostDrop(BMessage* message);

	BMenuItem* fScale100Item;
	BMenuItem* fScaleMaxItem;
	BMenuItem* fScaleKeepItem;
	BMenuItem* fPopPanelItem;
	setting_struct fSettings;
	BMenuBar* fMenuBar;
	QELBilledeView* fImageView;
	BRect fMenuBarBounds;
};

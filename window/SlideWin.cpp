#include "window/SlideWin.h"

#include <cmath>

#include "app/Application.h"
#include "app/Messenger.h"
#include "defs/SettingKeys.h"
#include "graphics/Bitmap.h"
#include "interface/DrawingAhead.h"
#include "interface/Menu.h"
#include "interface/MenuBar.h"
#include "interface/MenuItem.h"
#include "interface/Screen.h"
#include "interface/ScrollView.h"
#include "support/AppDefs.h"
#include "view/BilledeView.h"

namespace {

// The frame the window is made with. The constructor moves and resizes it before it is ever
// shown, so this only decides the menu bar's first width.
const BRect kWinFrame(100, 100, 300, 300);

// Room for the vertical scroll bar on the right and the horizontal one at the bottom.
constexpr float kScrollBarAllowance = 14;
// Kept free below a window fitted to the screen's height, and the cut for a taller window.
constexpr float kHeightReserve = 25;
// The cut for a window wider than the screen.
constexpr float kWidthReserve = 5;
constexpr float kMinWindowSize = 10;
// The factor steps stay within these bounds.
constexpr float kMinFactor = 0;
constexpr float kMaxFactor = 5;
constexpr float kNormalFactor = 1.0f;

// The Max factor: the smaller of the two quotients, the width's on a tie. A quotient that is
// not finite (a picture one pixel wide or high has an extent of 0) does not decide; when
// neither is finite the picture is shown at 100 %, so no infinite size reaches the screen.
float MaxFactor(float widthQuotient, float heightQuotient)
{
	bool widthFinite = std::isfinite(widthQuotient);
	bool heightFinite = std::isfinite(heightQuotient);
	if (widthFinite && heightFinite)
		return heightQuotient < widthQuotient ? heightQuotient : widthQuotient;
	if (widthFinite)
		return widthQuotient;
	if (heightFinite)
		return heightQuotient;
	return kNormalFactor;
}

// A width and a height, each right - left (bottom - top) of a rectangle.
struct Extent {
	float width;
	float height;
};

Extent ExtentOf(BRect frame)
{
	return {frame.right - frame.left, frame.bottom - frame.top};
}

// A window wider or taller than the screen is cut to the screen, less a reserve.
Extent CutToScreen(Extent window, Extent screen)
{
	if (window.width > screen.width)
		window.width = screen.width - kWidthReserve;
	if (window.height > screen.height)
		window.height = screen.height - kHeightReserve;
	return window;
}

BMenuItem* AddItem(BMenu* menu, const char* label, uint32 command, char shortcut)
{
	BMenuItem* item = new BMenuItem(label, new BMessage(command), shortcut, 0);
	menu->AddItem(item);
	return item;
}

// Items of the File menu go to the application, not to the window.
void AddApplicationItem(BMenu* menu, const char* label, uint32 command, char shortcut)
{
	AddItem(menu, label, command, shortcut)->SetTarget(be_app, NULL);
}

}  // namespace

SlideWin::SlideWin(setting_struct settings, BBitmap* bitmap, const char* title)
	: BWindow(kWinFrame, title, B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE),
	  fScale100Item(NULL),
	  fScaleMaxItem(NULL),
	  fScaleKeepItem(NULL),
	  fPopPanelItem(NULL),
	  fMenuBar(NULL),
	  fImageView(NULL)
{
	fSettings.window_size = BRect();
	fMenuBarBounds = BRect();
	CreateMenuBar();
	ReceiveSettings(settings);
	UpdateMenus();
	// Of the stored frame only the left-top corner survives: the size is the picture's.
	BRect bounds = bitmap->Bounds();
	ZoomWindow(bounds.bottom - bounds.top, bounds.right - bounds.left);
	fImageView = new QELBilledeView(GetViewFrame(), fSettings.scale_value, bitmap);
	BScrollView* scroll = new BScrollView("ImageScroll", fImageView, B_FOLLOW_ALL_SIDES,
		B_WILL_DRAW, true, true, B_FANCY_BORDER);
	// Its border, its corner, the bars and the picture view (which paints all it is asked to,
	// picture or not) cover all of it: painting it over first would only cost every step a
	// window-sized fill.
	scroll->SetViewColor(B_TRANSPARENT_32_BIT);
	AddChild(scroll);
}

void SlideWin::CreateMenuBar()
{
	fMenuBar = new BMenuBar(Bounds(), "MenuBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
		B_ITEMS_IN_ROW, true);

	BMenu* file = new BMenu("File", B_ITEMS_IN_COLUMN);
	AddApplicationItem(file, "Next picture", kShowNext, 'N');
	AddApplicationItem(file, "Prev picture", kShowPrev, 'P');
	file->AddSeparatorItem();
	AddApplicationItem(file, "Browse new Dir", kOpenPanel, 'O');
	AddApplicationItem(file, "About", B_ABOUT_REQUESTED, 'S');
	file->AddSeparatorItem();
	AddApplicationItem(file, "Quit", B_QUIT_REQUESTED, 'Q');
	fMenuBar->AddItem(file);

	BMenu* scale = new BMenu("Scale To", B_ITEMS_IN_COLUMN);
	fScale100Item = AddItem(scale, "100%", kScale100, '1');
	fScaleMaxItem = AddItem(scale, "Max", kScaleMax, '2');
	fScaleKeepItem = AddItem(scale, "Current %", kScaleKeep, '3');
	fMenuBar->AddItem(scale);

	BMenu* settings = new BMenu("Settings", B_ITEMS_IN_COLUMN);
	fPopPanelItem = AddItem(settings, "Pop OpenPanel", kTogglePopPanel, 'F');
	fMenuBar->AddItem(settings);

	AddChild(fMenuBar);
	fMenuBarBounds = fMenuBar->Bounds();
}

BRect SlideWin::GetViewFrame()
{
	fMenuBarBounds = fMenuBar->Bounds();
	BRect bounds = Bounds();
	return BRect(0, MenuBarBottom(), bounds.right - kScrollBarAllowance,
		bounds.bottom - kScrollBarAllowance);
}

void SlideWin::ReceiveSettings(setting_struct settings)
{
	fSettings = settings;
	UpdateMenus();
	BRect frame = fSettings.window_size;
	Zoom(frame.LeftTop(), frame.right - frame.left, frame.bottom - frame.top);
}

void SlideWin::UpdateMenus()
{
	fScale100Item->SetMarked(fSettings.scale_mode == kScaleMode100);
	fScaleMaxItem->SetMarked(fSettings.scale_mode == kScaleModeMax);
	fScaleKeepItem->SetMarked(fSettings.scale_mode == kScaleModeKeep);
	fPopPanelItem->SetMarked(fSettings.pop_panel);
}

void SlideWin::PostSettings()
{
	BMessage message(kSettings);
	// The frame last received, never the window's actual one.
	AddSettingKeys(&message, fSettings, SettingKeySet::kPreference);
	if (be_app != NULL)
		(void)be_app->PostMessage(&message);  // a lost report is not reported
}

BRect SlideWin::ScreenFrame()
{
	BScreen screen(this);
	return screen.Frame();
}

void SlideWin::ZoomWindow(float height, float width)
{
	Fit fit = FitPicture(height, width);
	fSettings.scale_value = fit.factor;
	SetSizeLimits(kMinWindowSize, fit.width, kMinWindowSize, fit.height);
	SetZoomLimits(fit.width, fit.height);
	ResizeTo(fit.width, fit.height);
}

SlideWin::Fit SlideWin::FitPicture(float height, float width)
{
	Extent screen = ExtentOf(ScreenFrame());
	float menuBar = MenuBarBottom();

	float factor = fSettings.scale_value;
	if (fSettings.scale_mode == kScaleModeMax) {
		float widthQuotient = (screen.width - kScrollBarAllowance) / width;
		float heightQuotient =
			(screen.height - menuBar - kScrollBarAllowance - kHeightReserve) / height;
		factor = MaxFactor(widthQuotient, heightQuotient);
	} else if (fSettings.scale_mode == kScaleMode100)
		factor = kNormalFactor;
	// A kept factor that is not a number, or is negative (a stored record can hold anything),
	// would size the window to nothing sane.
	if (!std::isfinite(factor) || factor < 0)
		factor = kNormalFactor;
	Extent window = CutToScreen(
		{width * factor + kScrollBarAllowance, height * factor + kScrollBarAllowance + menuBar},
		screen);
	return Fit{factor, window.width, window.height};
}

void SlideWin::ScaleView()
{
	float& factor = fSettings.scale_value;
	if (std::isnan(factor))
		factor = kNormalFactor;
	if (factor < kMinFactor)
		factor = kMinFactor;
	if (factor > kMaxFactor)
		factor = kMaxFactor;
	fImageView->SetScale(factor);

	float scaledWidth = 0;
	float scaledHeight = 0;
	fImageView->GetScaledImageSize(&scaledWidth, &scaledHeight);
	// Here the menu bar counts one pixel more than in ZoomWindow.
	Extent window = {scaledWidth + kScrollBarAllowance,
		scaledHeight + kScrollBarAllowance + (MenuBarBottom() + 1)};
	// The limits carry the uncut size.
	SetSizeLimits(kMinWindowSize, window.width, kMinWindowSize, window.height);
	SetZoomLimits(window.width, window.height);
	window = CutToScreen(window, ExtentOf(ScreenFrame()));
	ResizeTo(window.width, window.height);
}

void SlideWin::UpdateWindow()
{
	float width = 0;
	float height = 0;
	fImageView->GetImageSize(&width, &height);
	ZoomWindow(height, width);
	fImageView->SetScale(fSettings.scale_value);
}

void SlideWin::FlipPicture(BBitmap* bitmap, const char* title)
{
	BRect bounds = bitmap->Bounds();
	ZoomWindow(bounds.bottom - bounds.top, bounds.right - bounds.left);
	fImageView->FlipPicture(bitmap, fSettings.scale_value);
	SetTitle(title);
}

std::unique_ptr<BDrawingAhead> SlideWin::PlanDrawingAhead(const BBitmap& bitmap)
{
	BRect bounds = bitmap.Bounds();
	Fit fit = FitPicture(bounds.bottom - bounds.top, bounds.right - bounds.left);
	// The size ResizeTo gives within the limits ZoomWindow sets, which are that size itself.
	if (!(std::round(fit.width) == Frame().Width() && std::round(fit.height) == Frame().Height()))
		return nullptr;
	return fImageView->PlanDrawingAhead(bitmap, fit.factor);
}

bool SlideWin::DrawAhead(const BMessenger& window, const BBitmap& bitmap)
{
	auto locked = [&window]() -> SlideWin* {
		if (!window.LockTarget())
			return NULL;
		BLooper* looper = NULL;
		(void)window.Target(&looper);
		SlideWin* slide = dynamic_cast<SlideWin*>(looper);
		if (slide == NULL && looper != NULL)
			looper->Unlock();
		return slide;
	};
	std::unique_ptr<BDrawingAhead> drawing;
	if (SlideWin* slide = locked()) {
		drawing = slide->PlanDrawingAhead(bitmap);
		slide->Unlock();
	}
	if (!drawing || !drawing->Draw())
		return false;
	// The window may have gone meanwhile; then the drawing goes with this call.
	SlideWin* slide = locked();
	if (slide == NULL)
		return false;
	slide->fImageView->FinishDrawingAhead(std::move(drawing));
	slide->Unlock();
	return true;
}

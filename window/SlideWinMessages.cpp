// The window's message handling: scale commands, drops, forwarded keys, the pop-panel switch,
// settings sent to it, and its closing.
#include <cmath>

#include "app/Application.h"
#include "defs/SettingKeys.h"
#include "support/AppDefs.h"
#include "view/BilledeView.h"
#include "window/SlideWin.h"

void SlideWin::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_SIMPLE_DATA: PostDrop(message); break;
		case B_KEY_DOWN:
			// The picture view's KeyDown runs on the dispatch of this copy.
			(void)PostMessage(message, fImageView, NULL);
			break;
		case kTogglePopPanel:
			fSettings.pop_panel = !fSettings.pop_panel;
			UpdateMenus();
			PostSettings();
			break;
		case kSettings:
			ReceiveSettings(message);
			UpdateMenus();
			PostSettings();
			break;
		case kScaleLarger: StepFactor(kFactorStepSize); break;
		case kScaleSmaller: StepFactor(-kFactorStepSize); break;
		case kScaleNormal:
			fSettings.scale_value = 1.0f;
			ScaleView();
			break;
		case kScale100: SetScaleMode(kScaleMode100, true); break;
		case kScaleMax: SetScaleMode(kScaleModeMax, true); break;
		case kScaleKeep: SetScaleMode(kScaleModeKeep, false); break;
		default: break;
	}
	BWindow::MessageReceived(message);
}

bool SlideWin::QuitRequested()
{
	if (be_app != NULL)
		(void)be_app->PostMessage(kWindowClosed);
	return BWindow::QuitRequested();
}

void SlideWin::ReceiveSettings(BMessage* message)
{
	// A missing or differently typed field leaves its member as it was.
	setting_struct settings = fSettings;
	FindSettingKeys(message, &settings, SettingKeySet::kWindow);
	// The stored frame's size, not the fitted one, until the next fitting.
	ReceiveSettings(settings);
}

// The sum of the float factor and the double step, rounded back to a float.
void SlideWin::StepFactor(double step)
{
	fSettings.scale_value = float(double(fSettings.scale_value) + step);
	ScaleView();
}

// The settings go out before the refit, so they carry the factor from before it.
void SlideWin::SetScaleMode(int32 mode, bool refit)
{
	fSettings.scale_mode = mode;
	UpdateMenus();
	PostSettings();
	if (refit)
		UpdateWindow();
}

// A drop that carries entries asks the application to open them; anything else is ignored.
void SlideWin::PostDrop(BMessage* message)
{
	type_code type = 0;
	int32 count = 0;
	if (message->GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE || count < 1)
		return;
	message->what = B_REFS_RECEIVED;
	if (be_app != NULL)
		(void)be_app->PostMessage(message);
}

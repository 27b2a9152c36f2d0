// The application's copy of the settings: loaded at start, following the window's reports,
// saved at the end.
#include "app/SlideApp.h"
#include "prefs/Preference.h"

namespace {

// Defaults first, so that every key the store does not hold keeps its default in the merge.
void AddPreferenceKeys(BMessage* message, const setting_struct& settings)
{
	message->AddInt8(kKeyScaleMode, int8(settings.scale_mode & 0xff));
	message->AddFloat(kKeyScaleValue, settings.scale_value);
	message->AddRect(kKeyWindowSize, settings.window_size);
	message->AddBool(kKeyPopPanel, settings.pop_panel);
}

// A key that is missing, or of another type, leaves its member as it was.
void FindPreferenceKeys(const BMessage* message, setting_struct* settings)
{
	int8 mode = 0;
	if (message->FindInt8(kKeyScaleMode, &mode) == B_OK)
		settings->scale_mode = mode;  // sign-extended
	(void)message->FindFloat(kKeyScaleValue, &settings->scale_value);
	(void)message->FindRect(kKeyWindowSize, &settings->window_size);
	(void)message->FindBool(kKeyPopPanel, &settings->pop_panel);
}

// Bit for bit, so that a NaN that travels unchanged does not count as a change.
bool SameSettings(const setting_struct& a, const setting_struct& b)
{
	return a.scale_mode == b.scale_mode
		&& __builtin_memcmp(&a.scale_value, &b.scale_value, sizeof(float)) == 0
		&& __builtin_memcmp(&a.window_size, &b.window_size, sizeof(BRect)) == 0
		&& a.pop_panel == b.pop_panel;
}

}  // namespace

void SlideApp::LoadSettings()
{
	fSettings = setting_struct();
	Preference preference(NULL);
	AddPreferenceKeys(&preference, fSettings);
	status_t status = preference.Load();
	// Neither an answer nor a stored record found: the store could not be asked, so what it
	// holds must not be replaced by the defaults at the end.
	fHoldSave = status != B_OK && status != B_ENTRY_NOT_FOUND;
	FindPreferenceKeys(&preference, &fSettings);
}

void SlideApp::SaveSettings()
{
	if (fHoldSave && !fSettingsChanged)
		return;
	Preference preference(NULL);
	AddPreferenceKeys(&preference, fSettings);
	(void)preference.Save();  // a failed save is not reported
}

void SlideApp::ReceiveSettingsReport(BMessage* message)
{
	setting_struct before = fSettings;
	FindPreferenceKeys(message, &fSettings);
	if (!SameSettings(before, fSettings))
		fSettingsChanged = true;
}

// The settings the window was made with, in the window key set, to the application itself:
// there the mode is not found and the other three come back unchanged, so the message changes
// nothing. Sent to the window it would move and resize it to the stored frame right after it
// fitted itself to the first picture.
void SlideApp::PostSettings()
{
	BMessage message(kSettings);
	message.AddInt32(kKeyScaleDefault, fSettings.scale_mode);
	message.AddFloat(kKeyScaleValue, fSettings.scale_value);
	message.AddRect(kKeyWindowSize, fSettings.window_size);
	message.AddBool(kKeyPopPanel, fSettings.pop_panel);
	PostMessage(&message);
}

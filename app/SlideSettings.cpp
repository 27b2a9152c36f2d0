// The application's copy of the settings: loaded at start, following the window's reports,
// saved at the end.
#include "app/SlideApp.h"
#include "defs/SettingKeys.h"
#include "prefs/Preference.h"

namespace {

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
	// Defaults first, so that every key the store does not hold keeps its default in the merge.
	AddSettingKeys(&preference, fSettings, SettingKeySet::kPreference);
	status_t status = preference.Load();
	// Neither an answer nor a stored record found: the store could not be asked, so what it
	// holds must not be replaced by the defaults at the end.
	fHoldSave = status != B_OK && status != B_ENTRY_NOT_FOUND;
	FindSettingKeys(&preference, &fSettings, SettingKeySet::kPreference);
}

void SlideApp::SaveSettings()
{
	if (fHoldSave && !fSettingsChanged)
		return;
	Preference preference(NULL);
	AddSettingKeys(&preference, fSettings, SettingKeySet::kPreference);
	(void)preference.Save();  // a failed save is not reported
}

void SlideApp::ReceiveSettingsReport(BMessage* message)
{
	setting_struct before = fSettings;
	FindSettingKeys(message, &fSettings, SettingKeySet::kPreference);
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
	AddSettingKeys(&message, fSettings, SettingKeySet::kWindow);
	PostMessage(&message);
}

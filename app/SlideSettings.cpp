// The application's copy of the settings: loaded at start, following the window's reports,
// saved at the end.
#include "app/SlideApp.h"
#include "defs/SettingKeys.h"
#include "prefs/Preference.h"

namespace {

// Bit for bit, so that a NaN that travels unchanged does not count as a change.
template <typename T>
bool SameBits(const T& a, const T& b)
{
	return __builtin_memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameSettings(const setting_struct& a, const setting_struct& b)
{
	return a.scale_mode == b.scale_mode && SameBits(a.scale_value, b.scale_value)
		&& SameBits(a.window_size, b.window_size) && a.pop_panel == b.pop_panel;
}

// `stored` with every key that went from `start` to something else in `now` taken from `now`.
setting_struct ChangedKeysOver(setting_struct stored, const setting_struct& start,
	const setting_struct& now)
{
	if (now.scale_mode != start.scale_mode)
		stored.scale_mode = now.scale_mode;
	if (!SameBits(now.scale_value, start.scale_value))
		stored.scale_value = now.scale_value;
	if (!SameBits(now.window_size, start.window_size))
		stored.window_size = now.window_size;
	if (now.pop_panel != start.pop_panel)
		stored.pop_panel = now.pop_panel;
	return stored;
}

// Loads the record over `defaults`; the load's result.
status_t LoadOver(const setting_struct& defaults, setting_struct* settings)
{
	*settings = defaults;
	Preference preference(NULL);
	// Defaults first, so that every key the store does not hold keeps its default in the merge.
	AddSettingKeys(&preference, defaults, SettingKeySet::kPreference);
	status_t status = preference.Load();
	FindSettingKeys(&preference, settings, SettingKeySet::kPreference);
	return status;
}

}  // namespace

void SlideApp::LoadSettings()
{
	status_t status = LoadOver(setting_struct(), &fSettings);
	// Neither an answer nor a stored record found: the store could not be asked, so what it
	// holds must not be replaced by the defaults at the end.
	fHoldSave = status != B_OK && status != B_ENTRY_NOT_FOUND;
	fLoadedSettings = fSettings;
}

// After a failed load the record may still be whole in the store: it is read again now, and
// only the keys this run changed are written over what it holds. Only when it still cannot be
// read is what the run holds written.
void SlideApp::SaveSettings()
{
	if (fHoldSave && !fSettingsChanged)
		return;
	setting_struct saved = fSettings;
	if (fHoldSave) {
		setting_struct stored;
		if (LoadOver(fLoadedSettings, &stored) == B_OK)
			saved = ChangedKeysOver(stored, fLoadedSettings, fSettings);
	}
	Preference preference(NULL);
	AddSettingKeys(&preference, saved, SettingKeySet::kPreference);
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

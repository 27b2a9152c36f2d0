/*
 * The two functions mirror each other: the caller's key set decides only the name and width of the
 * mode field, so a message must be read with the set it was written with.
 */
#include "defs/SettingKeys.h"

#include "app/Message.h"

void AddSettingKeys(BMessage* message, const setting_struct& settings, SettingKeySet keys)
{
	// A mode of 200 would come back as -56; the defined modes 0 to 2 survive the narrowing.
	if (keys == SettingKeySet::kPreference)
		message->AddInt8(kKeyScaleMode, int8(settings.scale_mode & 0xff));
	else
		message->AddInt32(kKeyScaleDefault, settings.scale_mode);
	message->AddFloat(kKeyScaleValue, settings.scale_value);
	message->AddRect(kKeyWindowSize, settings.window_size);
	message->AddBool(kKeyPopPanel, settings.pop_panel);
}

void FindSettingKeys(const BMessage* message, setting_struct* settings, SettingKeySet keys)
{
	if (keys == SettingKeySet::kPreference) {
		int8 mode = 0;
		if (message->FindInt8(kKeyScaleMode, &mode) == B_OK)
			settings->scale_mode = mode;
	} else
		(void)message->FindInt32(kKeyScaleDefault, &settings->scale_mode);
	(void)message->FindFloat(kKeyScaleValue, &settings->scale_value);
	(void)message->FindRect(kKeyWindowSize, &settings->window_size);
	(void)message->FindBool(kKeyPopPanel, &settings->pop_panel);
}

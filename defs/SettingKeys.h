// The settings record in a message, in either of the two key sets. Every place that writes the
// record into a message or reads it back goes through these two functions.
#pragma once

#include "app/Forward.h"
#include "defs/SlideDefs.h"

// The preference key set carries the mode as int8 under "scale_mode" (what is stored, and what
// the window reports); the window key set as int32 under "scale_default" (what the window
// reads). The factor, the frame and the panel switch travel alike in both.
enum class SettingKeySet {
	kPreference,
	kWindow,
};

// Adds the four keys. In the preference set the mode keeps its low byte only.
void AddSettingKeys(BMessage* message, const setting_struct& settings, SettingKeySet keys);
// A key that is missing, or of another type, leaves its member as it was. An int8 mode is
// sign-extended.
void FindSettingKeys(const BMessage* message, setting_struct* settings, SettingKeySet keys);

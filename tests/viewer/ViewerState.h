// What a test looks at in the running viewer, read with the application (and the window) locked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AppRunner.h"

struct ViewerState {
	bool window = false;       // a viewer window was made
	bool windowAlive = false;  // and still lives
	std::string title;         // the live window's title
	int32 windowCount = 0;
	bool panelShown = false;
	int32 position = 0;  // the list's cursor
	int32 count = 0;
	std::string current;  // leaf name at the cursor, empty before the first entry
	setting_struct settings;
};

ViewerState StateOf(const AppRunner& runner);

// The names among `order` that read as pictures, in that order.
std::vector<std::string> PicturesIn(const std::vector<std::string>& order,
	const std::vector<std::string>& pictures);
// 1-based number of `name` in `order`, 0 when absent.
int32 NumberOf(const std::vector<std::string>& order, const std::string& name);

// Settles, posts a kSettings report of the preference key set carrying only "pop_panel", and
// settles again.
void SetPopPanel(AppRunner& runner, bool popPanel);
// Hides the open panel, so that a test sees whether something shows it again.
void HidePanel(AppRunner& runner);

// Stores a record as the program finds it at its next start: only what `fill` adds.
void StoreSettings(const std::function<void(BMessage*)>& fill);
// The record stored now, transfer fields left out; false when none could be loaded.
bool LoadStoredSettings(BMessage* record);

/*
 * Reads the running application's state for tests, changes it through messages or direct calls,
 * and stores or loads preference records. Each access to the application's objects happens under
 * its lock, which is released before settling so that its thread can work through what is pending.
 * The name helpers compute expected lists and positions without touching the application.
 */
#include "ViewerState.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "interface/panel/FilePanel.h"
#include "list/EntryRefList.h"
#include "prefs/Preference.h"
#include "window/SlideWin.h"
#include "testing/Testing.h"

ViewerState StateOf(const AppRunner& runner)
{
	ViewerState state;
	SlideApp* app = runner.App();
	if (app == nullptr) {
		// A function that returns a value cannot use ASSERT, so the failure is recorded and the
		// default state goes back.
		ADD_FAILURE() << "the application has gone";
		return state;
	}
	Locked lock(app);
	if (!lock) {
		ADD_FAILURE() << "cannot lock the application";
		return state;
	}
	state.window = app->ViewerWindow() != nullptr;
	// The application's pointer can outlast the window. LockTarget succeeds only while the window
	// lives, and leaves it locked until the Unlock below.
	if (state.window && app->ViewerMessenger().LockTarget()) {
		state.windowAlive = true;
		state.title = app->ViewerWindow()->Title();
		app->ViewerWindow()->Unlock();
	}
	state.windowCount = app->WindowCount();
	state.panelShown = app->Panel()->IsShowing();
	Entry_ref_Kaedetlist* list = app->List();
	state.position = list->GetPos();
	state.count = list->GetEntryCount();
	if (entry_ref* ref = list->GetCurrentEntry())
		state.current = ref->name;
	state.settings = app->Settings();
	return state;
}

std::vector<std::string> PicturesIn(const std::vector<std::string>& order,
	const std::vector<std::string>& pictures)
{
	std::vector<std::string> result;
	for (const std::string& name : order) {
		if (std::find(pictures.begin(), pictures.end(), name) != pictures.end())
			result.push_back(name);
	}
	return result;
}

int32 NumberOf(const std::vector<std::string>& order, const std::string& name)
{
	auto it = std::find(order.begin(), order.end(), name);
	return it == order.end() ? 0 : int32(it - order.begin()) + 1;
}

void SetPopPanel(AppRunner& runner, bool popPanel)
{
	gptest::settle();
	BMessage report(kSettings);
	report.AddBool(kKeyPopPanel, popPanel);
	runner.Post(&report);
	gptest::settle();
}

void HidePanel(AppRunner& runner)
{
	gptest::settle();
	SlideApp* app = runner.App();
	// On failure this leaves only the helper; the calling test runs on.
	ASSERT_NE(app, nullptr);
	{
		Locked lock(app);
		app->Panel()->Hide();
	}
	gptest::settle();
}

void StoreSettings(const std::function<void(BMessage*)>& fill)
{
	Preference record(nullptr);
	fill(&record);
	EXPECT_EQ(record.Save(), B_OK);
}

bool LoadStoredSettings(BMessage* record)
{
	Preference stored(nullptr);
	if (stored.Load() != B_OK)
		return false;
	*record = stored;
	record->what = 0;
	return true;
}

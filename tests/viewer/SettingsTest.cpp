// The four settings from one run to the next: defaults, the stored record, the window's reports,
// and a record that must not be lost when the store could not be read.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "support/AppDefs.h"
#include "ViewerState.h"
#include "ViewerTest.h"
#include "window/SlideWin.h"
#include "testing/Testing.h"

namespace {

class SettingsTest : public ViewerTest {
protected:
	void SetUp() override
	{
		ViewerTest::SetUp();
		fFolder.AddPicture("a.png", 64, 48);
		fFolder.AddPicture("b.png", 32, 24);
	}
	std::unique_ptr<AppRunner> Start()
	{
		return std::make_unique<AppRunner>(std::vector<std::string>{"glimmerpix", fFolder.Path()});
	}
	// Sends a command to the viewer window, as its menu items and keys do, and settles.
	static void ToWindow(AppRunner& runner, uint32 command)
	{
		EXPECT_EQ(runner.App()->ViewerMessenger().SendMessage(command), B_OK);
		gptest::settle();
	}
	static setting_struct WindowSettings(AppRunner& runner)
	{
		setting_struct settings;
		BMessenger window = runner.App()->ViewerMessenger();
		if (window.LockTarget()) {
			settings = runner.App()->ViewerWindow()->Settings();
			runner.App()->ViewerWindow()->Unlock();
		} else
			ADD_FAILURE() << "no viewer window";
		return settings;
	}
	// The one settings file the store keeps for the viewer.
	std::string StoredFile() const
	{
		std::string folder = ConfigHome() + "/PrefServer";
		std::vector<std::string> names = FixtureFolder::OrderOf(folder);
		EXPECT_EQ(names.size(), 1u);
		return names.empty() ? std::string() : folder + "/" + names[0];
	}
	static std::string Bytes(const std::string& path)
	{
		std::string bytes;
		int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		char buffer[4096];
		ssize_t n;
		while (fd >= 0 && (n = read(fd, buffer, sizeof(buffer))) > 0)
			bytes.append(buffer, size_t(n));
		if (fd >= 0)
			close(fd);
		return bytes;
	}

	FixtureFolder fFolder;
};

TEST_F(SettingsTest, FirstRunHandsTheDefaultsToTheWindow)
{
	auto runner = Start();
	setting_struct window = WindowSettings(*runner);
	EXPECT_EQ(window.scale_mode, kScaleMode100);
	EXPECT_EQ(window.scale_value, 1.0f);
	EXPECT_EQ(window.window_size, BRect(3, 22, 400, 400));
	EXPECT_TRUE(window.pop_panel);
	// The application's own copy is unchanged by what it posted after making the window.
	ViewerState state = StateOf(*runner);
	EXPECT_EQ(state.settings.window_size, BRect(3, 22, 400, 400));
	EXPECT_EQ(state.settings.scale_mode, kScaleMode100);
}

TEST_F(SettingsTest, StoredKeysReplaceOnlyTheirDefaults)
{
	StoreSettings([](BMessage* record) { record->AddBool(kKeyPopPanel, false); });
	auto runner = Start();
	ViewerState state = StateOf(*runner);
	EXPECT_EQ(state.settings.scale_mode, kScaleMode100);
	EXPECT_EQ(state.settings.scale_value, 1.0f);
	EXPECT_EQ(state.settings.window_size, BRect(3, 22, 400, 400));
	EXPECT_FALSE(state.settings.pop_panel);
}

TEST_F(SettingsTest, ChosenModeIsTheNextRunsMode)
{
	{
		auto runner = Start();
		ToWindow(*runner, kScaleMax);
	}
	auto runner = Start();
	EXPECT_EQ(StateOf(*runner).settings.scale_mode, kScaleModeMax);
	EXPECT_EQ(WindowSettings(*runner).scale_mode, kScaleModeMax);
}

// The factor keys report nothing: what is stored is what the window last reported.
TEST_F(SettingsTest, FactorStepsAloneAreNotStored)
{
	{
		auto runner = Start();
		ToWindow(*runner, kScaleLarger);
		ToWindow(*runner, kScaleLarger);
		EXPECT_FLOAT_EQ(WindowSettings(*runner).scale_value, 1.2f);
	}
	BMessage stored;
	ASSERT_TRUE(LoadStoredSettings(&stored));
	float factor = 0;
	EXPECT_EQ(stored.FindFloat(kKeyScaleValue, &factor), B_OK);
	EXPECT_EQ(factor, 1.0f);
}

TEST_F(SettingsTest, ReportWithOnePanelKeyChangesOnlyThat)
{
	auto runner = Start();
	SetPopPanel(*runner, false);
	ViewerState state = StateOf(*runner);
	EXPECT_FALSE(state.settings.pop_panel);
	EXPECT_EQ(state.settings.scale_mode, kScaleMode100);
	EXPECT_EQ(state.settings.scale_value, 1.0f);
	EXPECT_EQ(state.settings.window_size, BRect(3, 22, 400, 400));
}

// The menu item flips its mark at once, and the application follows the window's report.
TEST_F(SettingsTest, PanelSwitchReachesTheApplication)
{
	auto runner = Start();
	ToWindow(*runner, kTogglePopPanel);
	EXPECT_FALSE(WindowSettings(*runner).pop_panel);
	EXPECT_FALSE(StateOf(*runner).settings.pop_panel);
	ToWindow(*runner, kTogglePopPanel);
	EXPECT_TRUE(StateOf(*runner).settings.pop_panel);
}

TEST_F(SettingsTest, SavedRecordHoldsExactlyTheFourKeys)
{
	{
		auto runner = Start();
		ToWindow(*runner, kScaleKeep);
	}
	BMessage stored;
	ASSERT_TRUE(LoadStoredSettings(&stored));
	struct Key {
		const char* name;
		type_code type;
	} keys[] = {
		{kKeyScaleMode, B_INT8_TYPE},
		{kKeyScaleValue, B_FLOAT_TYPE},
		{kKeyWindowSize, B_RECT_TYPE},
		{kKeyPopPanel, B_BOOL_TYPE},
	};
	EXPECT_EQ(stored.CountNames(B_ANY_TYPE), 4);
	for (const Key& key : keys) {
		type_code type = 0;
		int32 count = 0;
		EXPECT_EQ(stored.GetInfo(key.name, &type, &count), B_OK) << key.name;
		EXPECT_EQ(type, key.type) << key.name;
		EXPECT_EQ(count, 1) << key.name;
	}
	int8 mode = -1;
	EXPECT_EQ(stored.FindInt8(kKeyScaleMode, &mode), B_OK);
	EXPECT_EQ(mode, 2);
}

// A record that could not be read is not replaced by the defaults at the end of a run that
// changed nothing; a run that did change something saves.
TEST_F(SettingsTest, UnreadableRecordIsKeptUnlessTheRunChangedSomething)
{
	StoreSettings([](BMessage* record) { record->AddInt8(kKeyScaleMode, kScaleModeMax); });
	std::string file = StoredFile();
	ASSERT_FALSE(file.empty());
	{
		int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, "damaged", 7), 7);
		close(fd);
	}
	{
		auto runner = Start();
		ViewerState state = StateOf(*runner);
		EXPECT_EQ(state.settings.scale_mode, kScaleMode100);  // the defaults, for this run
	}
	EXPECT_EQ(Bytes(file), "damaged");

	{
		auto runner = Start();
		ToWindow(*runner, kTogglePopPanel);
	}
	BMessage stored;
	ASSERT_TRUE(LoadStoredSettings(&stored));
	bool popPanel = true;
	EXPECT_EQ(stored.FindBool(kKeyPopPanel, &popPanel), B_OK);
	EXPECT_FALSE(popPanel);
}

// A record that could not be read at the start but can be at the end keeps every key the run
// did not change; only the changed key is written over it.
TEST_F(SettingsTest, RecordReadableAtTheEndKeepsTheKeysTheRunDidNotChange)
{
	StoreSettings([](BMessage* record) {
		record->AddInt8(kKeyScaleMode, kScaleModeKeep);
		record->AddFloat(kKeyScaleValue, 2.5f);
		record->AddRect(kKeyWindowSize, BRect(50, 60, 450, 360));
		record->AddBool(kKeyPopPanel, true);
	});
	std::string file = StoredFile();
	ASSERT_FALSE(file.empty());
	std::string whole = Bytes(file);
	auto overwrite = [&file](const std::string& bytes) {
		int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
		close(fd);
	};
	overwrite("damaged");
	{
		auto runner = Start();
		EXPECT_EQ(StateOf(*runner).settings.scale_mode, kScaleMode100);  // the defaults, for now
		ToWindow(*runner, kTogglePopPanel);
		overwrite(whole);  // readable again before the run ends
	}
	BMessage stored;
	ASSERT_TRUE(LoadStoredSettings(&stored));
	int8 mode = -1;
	float factor = 0;
	BRect frame;
	bool popPanel = true;
	EXPECT_EQ(stored.FindInt8(kKeyScaleMode, &mode), B_OK);
	EXPECT_EQ(stored.FindFloat(kKeyScaleValue, &factor), B_OK);
	EXPECT_EQ(stored.FindRect(kKeyWindowSize, &frame), B_OK);
	EXPECT_EQ(stored.FindBool(kKeyPopPanel, &popPanel), B_OK);
	EXPECT_EQ(mode, kScaleModeKeep);
	EXPECT_EQ(factor, 2.5f);
	EXPECT_EQ(frame, BRect(50, 60, 450, 360));
	EXPECT_FALSE(popPanel);  // the one key the run changed
}

}  // namespace

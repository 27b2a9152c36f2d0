// The default about box: asked for by B_ABOUT_REQUESTED, shown once, closed by its keys.
#include <gtest/gtest.h>

#include <cstring>

#include "app/Application.h"
#include "interface/AboutBox.h"
#include "interface/Window.h"
#include "support/AppDefs.h"
#include "support/Resources.h"
#include "WidgetTest.h"

using display::NamedKey;

TEST(AboutBoxText, NameComesFromTheSignature)
{
	EXPECT_EQ(about_box_name("application/x.vnd.QEL-Glimmerpix"), "Glimmerpix");
	EXPECT_EQ(about_box_name("application/x-vnd.Tool"), "Tool");
	EXPECT_EQ(about_box_name("plainname"), "plainname");
	EXPECT_EQ(about_box_name(nullptr), "Application");

	app_resource_table table = {};
	table.version.major = 0;
	table.version.middle = 0;
	table.version.minor = 1;
	EXPECT_EQ(about_box_version(&table), "Version 0.0.1");
	EXPECT_EQ(about_box_version(nullptr), "");
}

class AboutBoxTest : public WidgetTest {};

TEST_F(AboutBoxTest, ShownOnceAndClosedByEscape)
{
	// The window kit offers its about box from the first window on, as a program with a window
	// of its own would have it.
	auto* owner = new RecordingWindow(BRect(40, 40, 239, 139), "owner");
	owner->Show();
	be_app->PostMessage(B_ABOUT_REQUESTED);
	gptest::settle();
	std::string title = "About " + about_box_name(be_app->Signature());
	BWindow* about = FindWindowTitled(title.c_str());
	ASSERT_NE(about, nullptr);

	be_app->PostMessage(B_ABOUT_REQUESTED);  // brings the same box forward
	gptest::settle();
	EXPECT_EQ(CountWindowsTitled(title.c_str()), 1);

	gptest::PressKey(about, NamedKey::kEscape);
	gptest::settle();
	EXPECT_EQ(FindWindowTitled(title.c_str()), nullptr);
	Quit(owner);
}

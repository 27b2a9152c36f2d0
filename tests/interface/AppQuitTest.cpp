// Quitting the application asks every window, and Run ends once they have agreed.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "interface/Window.h"
#include "support/AppDefs.h"
#include "testing/Testing.h"

namespace {

// Counts through a pointer because the windows are gone by the time the test reads the total; the
// int must outlive them, so it lives in the application object.
class AskedWindow : public BWindow {
public:
	AskedWindow(int* asked, bool agree)
		: BWindow(BRect(10, 10, 109, 109), "asked", B_DOCUMENT_WINDOW, 0), fAsked(asked), fAgree(agree)
	{
	}
	bool QuitRequested() override
	{
		++*fAsked;
		return fAgree;
	}

private:
	int* fAsked;
	bool fAgree;
};

class QuittingApp : public BApplication {
public:
	QuittingApp() : BApplication("application/x-vnd.glimmerpix-quit-test") {}
	void ReadyToRun() override
	{
		for (int i = 0; i < 2; i++)
			(new AskedWindow(&asked, true))->Show();
		// Posted after both windows are shown, so the request finds two to ask and the count comes
		// to 2.
		PostMessage(B_QUIT_REQUESTED);
	}
	int asked = 0;
};

TEST(AppQuitTest, QuitRequestedAsksEveryWindowThenEndsRun)
{
	ASSERT_TRUE(gptest::UseHeadless());
	QuittingApp app;
	app.Run();
	EXPECT_EQ(app.asked, 2);
	EXPECT_EQ(app.CountWindows(), 0);
}

}  // namespace

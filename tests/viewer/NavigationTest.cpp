// Stepping through a folder's pictures: next, previous, first, last, current and remove, over
// entries that do not read as pictures, with the open panel at the ends as the settings say.
// Expected orders come from the folder itself, never from the names.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "list/EntryRefList.h"
#include "support/AppDefs.h"
#include "ViewerState.h"
#include "ViewerTest.h"
#include "window/SlideWin.h"
#include "testing/Testing.h"

namespace {

// A folder as users have them: pictures among a subfolder, text, a FIFO, a file that only
// claims to be a picture, links that work, dangle or name a folder. Returns the names that
// read as pictures (the link to a picture reads as its target).
std::vector<std::string> FillMixedFolder(FixtureFolder& folder)
{
	folder.AddPicture("p1.png", 40, 30, 0xff0000);
	folder.AddPicture("p2.png", 50, 40, 0x00ff00);
	folder.AddPicture("p3.png", 60, 50, 0x0000ff);
	folder.AddPicture("p4.png", 70, 60, 0xffff00);
	folder.AddFolder("sub");
	folder.AddText("notes.txt");
	folder.AddText("fake.png", "\x89PNG but nothing more");
	folder.AddFifo("pipe");
	folder.AddLink("link-to-p1.png", folder / "p1.png");
	folder.AddLink("dangling.png", folder / "gone.png");
	folder.AddLink("sub-link", folder / "sub");
	return {"p1.png", "p2.png", "p3.png", "p4.png", "link-to-p1.png"};
}

class NavigationTest : public ViewerTest {
protected:
	void Start(bool popPanel)
	{
		fPictures = PicturesIn(fFolder.Order(), FillMixedFolder(fFolder));
		fOrder = fFolder.Order();
		if (!popPanel)
			StoreSettings([](BMessage* record) { record->AddBool(kKeyPopPanel, false); });
		fRunner = std::make_unique<AppRunner>(std::vector<std::string>{"glimmerpix", fFolder.Path()});
	}
	void TearDown() override
	{
		fRunner.reset();
		ViewerTest::TearDown();
	}
	ViewerState Step(uint32 command)
	{
		fRunner->Post(command);
		gptest::settle();
		return StateOf(*fRunner);
	}

	FixtureFolder fFolder;
	std::vector<std::string> fOrder;
	std::vector<std::string> fPictures;
	std::unique_ptr<AppRunner> fRunner;
};

TEST_F(NavigationTest, NextWalksThePicturesInFolderOrderAndStopsAtTheEnd)
{
	Start(false);
	ViewerState state = StateOf(*fRunner);
	ASSERT_EQ(state.title, fPictures[0]);
	EXPECT_EQ(state.position, NumberOf(fOrder, fPictures[0]));
	for (size_t i = 1; i < fPictures.size(); i++) {
		state = Step(kShowNext);
		EXPECT_EQ(state.title, fPictures[i]);
		EXPECT_EQ(state.current, fPictures[i]);
	}
	// Past the end: the last picture stays, the cursor ends on the last entry, no panel.
	state = Step(kShowNext);
	EXPECT_EQ(state.title, fPictures.back());
	EXPECT_EQ(state.position, state.count);
	EXPECT_FALSE(state.panelShown);
	// Stepping back walks over the unreadable entries at the end, if any, to the last picture;
	// from the last picture itself it reaches the one before.
	bool lastIsPicture = NumberOf(fOrder, fPictures.back()) == state.count;
	state = Step(kShowPrev);
	EXPECT_EQ(state.title, fPictures[fPictures.size() - (lastIsPicture ? 2 : 1)]);
	EXPECT_EQ(state.windowCount, 1);
}

TEST_F(NavigationTest, EndsShowThePanelWhenItPopsUp)
{
	Start(true);
	Step(kShowLast);
	HidePanel(*fRunner);
	ViewerState state = Step(kShowNext);
	EXPECT_TRUE(state.panelShown);
	EXPECT_EQ(state.title, fPictures.back());

	Step(kShowFirst);
	HidePanel(*fRunner);
	// Off the start: the first picture is shown once more, and the panel pops up.
	state = Step(kShowPrev);
	EXPECT_TRUE(state.panelShown);
	EXPECT_EQ(state.title, fPictures.front());
	EXPECT_EQ(state.current, fPictures.front());
}

TEST_F(NavigationTest, PrevOffTheStartShowsTheFirstPictureAgain)
{
	Start(false);
	Step(kShowNext);
	Step(kShowFirst);
	ViewerState state = Step(kShowPrev);
	EXPECT_EQ(state.title, fPictures.front());
	EXPECT_EQ(state.position, NumberOf(fOrder, fPictures.front()));
	EXPECT_FALSE(state.panelShown);
}

TEST_F(NavigationTest, FirstAndLastStandOnTheirPictures)
{
	Start(false);
	ViewerState state = Step(kShowLast);
	EXPECT_EQ(state.title, fPictures.back());
	EXPECT_EQ(state.position, NumberOf(fOrder, fPictures.back()));
	state = Step(kShowFirst);
	EXPECT_EQ(state.title, fPictures.front());
	EXPECT_EQ(state.position, NumberOf(fOrder, fPictures.front()));
}

TEST_F(NavigationTest, DeleteRemovesTheEntryNotTheFile)
{
	Start(false);
	Step(kShowNext);  // the second picture, which has pictures on both sides
	ViewerState before = StateOf(*fRunner);
	ASSERT_EQ(before.title, fPictures[1]);
	ViewerState state = Step(kDeleteEntry);
	EXPECT_EQ(state.count, before.count - 1);
	EXPECT_EQ(state.title, fPictures[2]);
	struct stat st;
	EXPECT_EQ(lstat((fFolder / fPictures[1]).c_str(), &st), 0) << "the file must stay on disk";
	// The deleted picture is no longer reached.
	state = Step(kShowPrev);
	EXPECT_EQ(state.title, fPictures[0]);
}

TEST_F(NavigationTest, CurrentBeforeTheFirstEntryShowsThePanel)
{
	Start(false);
	SlideApp* app = fRunner->App();
	{
		// Both queue before the kShowNext that stepping off the start posts, so kShowCurrent
		// finds the cursor before the first entry.
		Locked lock(app);
		app->PostMessage(kShowPrev);
		app->PostMessage(kShowCurrent);
	}
	gptest::settle();
	ViewerState state = StateOf(*fRunner);
	EXPECT_TRUE(state.panelShown);
	EXPECT_EQ(state.title, fPictures.front());
}

TEST_F(NavigationTest, FirstPictureMakesTheWindowAndLaterOnesReuseIt)
{
	Start(false);
	SlideWin* first = fRunner->App()->ViewerWindow();
	ASSERT_NE(first, nullptr);
	Step(kShowNext);
	Step(kShowLast);
	ViewerState state = StateOf(*fRunner);
	EXPECT_EQ(fRunner->App()->ViewerWindow(), first);
	EXPECT_EQ(state.windowCount, 1);
}

TEST_F(NavigationTest, ClosingTheWindowEndsTheProgram)
{
	Start(false);
	BMessenger window = fRunner->App()->ViewerMessenger();
	EXPECT_EQ(window.SendMessage(B_QUIT_REQUESTED), B_OK);
	// The program ends by itself (and takes the display with it): wait for its end, not for
	// a settled screen.
	EXPECT_TRUE(fRunner->WaitForEnd());
}

// A key that reaches the application goes to the picture view: Page Down steps on.
TEST_F(NavigationTest, KeysReachingTheApplicationGoToThePictureView)
{
	Start(false);
	BMessage key(B_KEY_DOWN);
	key.AddString("bytes", "\x0c");
	fRunner->Post(&key);
	gptest::settle();
	EXPECT_EQ(StateOf(*fRunner).title, fPictures[1]);
}

// Once the window has gone (here it quits without asking the application), nothing reaches it:
// navigation reads pictures and frees them, keys go nowhere, and no second window appears.
TEST_F(NavigationTest, NothingReachesAWindowThatHasGone)
{
	Start(false);
	SlideWin* window = fRunner->App()->ViewerWindow();
	ASSERT_TRUE(window->Lock());
	window->Quit();
	ASSERT_FALSE(BLooper::IsLive(window));

	BMessage key(B_KEY_DOWN);
	key.AddString("bytes", "\x0c");
	for (uint32 command : {kShowNext, kShowPrev, kShowFirst, kShowLast, kShowCurrent, kDeleteEntry})
		fRunner->Post(command);
	fRunner->Post(&key);
	gptest::settle();
	ViewerState state = StateOf(*fRunner);
	EXPECT_FALSE(state.windowAlive);
	EXPECT_EQ(state.windowCount, 1);
	EXPECT_EQ(fRunner->App()->ViewerWindow(), window);
}

class EmptyListTest : public ViewerTest, public ::testing::WithParamInterface<uint32> {};

// With nothing in the list every step shows the open panel, whatever the settings say.
TEST_P(EmptyListTest, ShowsThePanel)
{
	StoreSettings([](BMessage* record) { record->AddBool(kKeyPopPanel, false); });
	AppRunner runner;
	HidePanel(runner);
	runner.Post(GetParam());
	gptest::settle();
	ViewerState state = StateOf(runner);
	EXPECT_TRUE(state.panelShown);
	EXPECT_FALSE(state.window);
}

INSTANTIATE_TEST_SUITE_P(Viewer, EmptyListTest,
	::testing::Values(kShowNext, kShowPrev, kShowFirst, kShowLast, kShowCurrent));

// A folder in which nothing reads: First and Last show the panel, Next only when it pops up.
TEST_F(ViewerTest, FolderWithoutPicturesShowsThePanelAsTheSettingsSay)
{
	FixtureFolder folder;
	folder.AddFolder("sub");
	folder.AddText("notes.txt");
	folder.AddText("fake.jpg", "\xff\xd8\xff not really");
	struct Step {
		uint32 command;
		bool popPanel;
		bool panelShown;
	};
	const Step steps[] = {
		{kShowNext, false, false},
		{kShowNext, true, true},
		{kShowFirst, false, true},
		{kShowLast, false, true},
	};
	AppRunner runner({"glimmerpix", folder.Path()});
	for (const Step& step : steps) {
		SetPopPanel(runner, step.popPanel);
		HidePanel(runner);
		runner.Post(step.command);
		gptest::settle();
		ViewerState state = StateOf(runner);
		EXPECT_EQ(state.panelShown, step.panelShown) << std::hex << step.command;
		EXPECT_FALSE(state.window);
	}
}

// Before the first picture a key has no window to go to.
TEST_F(ViewerTest, KeyBeforeTheFirstPictureGoesNowhere)
{
	AppRunner runner;
	BMessage key(B_KEY_DOWN);
	key.AddString("bytes", "\x0c");
	runner.Post(&key);
	gptest::settle();
	EXPECT_FALSE(StateOf(runner).window);
}

}  // namespace

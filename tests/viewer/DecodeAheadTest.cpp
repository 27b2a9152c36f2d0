// The picture after the one shown is decoded ahead: a step then shows it at once, but never a
// picture of a file that has changed since, nor one of an entry that has left the list, nor one
// that would not fit beside the picture shown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DecodeAhead.h"
#include "app/Looper.h"
#include "graphics/Bitmap.h"
#include "list/EntryRefList.h"
#include "storage/EntryRef.h"
#include "support/AppDefs.h"
#include "testing/Testing.h"
#include "translation/TranslationUtils.h"
#include "view/BilledeView.h"
#include "ViewerState.h"
#include "ViewerTest.h"
#include "window/SlideWin.h"

namespace {

struct Shown {
	std::string title;
	int32 width = 0, height = 0;
	uint32 colour = 0;  // 0xRRGGBB of the picture's first pixel
};

class DecodeAheadTest : public ViewerTest {
protected:
	struct Picture {
		int width, height;
		unsigned colour;
	};
	// Three one-colour pictures of different sizes; fOrder is the order the folder yields them.
	void Start()
	{
		for (const auto& [leaf, picture] : fPictures)
			fFolder.AddPicture(leaf, picture.width, picture.height, picture.colour);
		fOrder = fFolder.Order();
		fRunner = std::make_unique<AppRunner>(std::vector<std::string>{"glimmerpix", fFolder.Path()});
	}
	void TearDown() override
	{
		fRunner.reset();
		ViewerTest::TearDown();
	}
	DecodeAhead* Ahead() const { return fRunner->App()->Ahead(); }
	// Waits until the decode ahead has done what it can; whether it holds the picture of `leaf`.
	bool HoldsAfterWaiting(const std::string& leaf)
	{
		gptest::settle();
		Ahead()->WaitUntilIdle();
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path((fFolder / leaf).c_str(), &ref), B_OK);
		return Ahead()->Holds(ref);
	}
	Shown Step(uint32 command)
	{
		fRunner->Post(command);
		gptest::settle();
		return WhatIsShown();
	}
	Shown WhatIsShown()
	{
		Shown shown;
		SlideApp* app = fRunner->App();
		Locked lock(app);
		if (!lock || !app->ViewerMessenger().LockTarget()) {
			ADD_FAILURE() << "no viewer window";
			return shown;
		}
		SlideWin* window = app->ViewerWindow();
		shown.title = window->Title();
		if (const BBitmap* bitmap = window->ImageView()->Bitmap()) {
			shown.width = bitmap->Width();
			shown.height = bitmap->Height();
			shown.colour = *static_cast<const uint32*>(bitmap->Bits()) & 0xffffff;
		}
		window->Unlock();
		return shown;
	}

	const Picture& PictureOf(const std::string& leaf) { return fPictures.at(leaf); }

	std::map<std::string, Picture> fPictures = {
		{"a.png", {40, 30, 0xff0000}}, {"b.png", {50, 40, 0x00ff00}}, {"c.png", {60, 50, 0x0000ff}}};
	FixtureFolder fFolder;
	std::vector<std::string> fOrder;
	std::unique_ptr<AppRunner> fRunner;
};

TEST_F(DecodeAheadTest, TheNextPictureIsReadyAndShownAsItIs)
{
	Start();
	ASSERT_EQ(WhatIsShown().title, fOrder[0]);
	ASSERT_TRUE(HoldsAfterWaiting(fOrder[1])) << "the next picture is decoded ahead";
	Shown shown = Step(kShowNext);
	EXPECT_EQ(shown.title, fOrder[1]);
	// The same picture a decode of the file gives.
	std::unique_ptr<BBitmap> direct(BTranslationUtils::GetBitmapFile((fFolder / fOrder[1]).c_str()));
	ASSERT_TRUE(direct);
	EXPECT_EQ(shown.width, direct->Width());
	EXPECT_EQ(shown.height, direct->Height());
	EXPECT_EQ(shown.colour, *static_cast<const uint32*>(direct->Bits()) & 0xffffff);
	// Stepping back guesses backwards: Page Up's picture is ready, Page Down's no longer kept.
	Step(kShowPrev);
	EXPECT_FALSE(HoldsAfterWaiting(fOrder[1]));
	Step(kShowLast);
	EXPECT_TRUE(HoldsAfterWaiting(fOrder[1])) << "End guesses the one before the last";
}

// Pictures of one size keep the window's size: the next one is drawn ahead as well, and the step
// shows it as a drawing done then would.
TEST_F(DecodeAheadTest, APictureDrawnAheadShowsAsItWouldBeDrawnThen)
{
	fPictures = {{"a.png", {64, 48, 0xff0000}}, {"b.png", {64, 48, 0x00ff00}},
		{"c.png", {64, 48, 0x0000ff}}};
	Start();
	ASSERT_TRUE(HoldsAfterWaiting(fOrder[1]));
	Step(kShowNext);
	SlideApp* app = fRunner->App();
	SlideWin* window = app->ViewerWindow();
	gptest::Pixels stepped = gptest::WindowPixels(window);
	BRect view;
	ASSERT_TRUE(app->ViewerMessenger().LockTarget());
	view = window->ImageView()->ConvertToWindow(window->ImageView()->Bounds());
	// Part of the view drawn again, as an update does when nothing was drawn ahead for it.
	window->ImageView()->Invalidate(BRect(3, 4, 40, 30));
	window->Unlock();
	gptest::settle();
	gptest::Pixels redrawn = gptest::WindowPixels(window);
	EXPECT_EQ(stepped.At(int32(view.left) + 20, int32(view.top) + 20) & 0xffffff,
		PictureOf(fOrder[1]).colour);
	int32 off = 0;
	for (size_t i = 0; i < stepped.data.size(); i++)
		off += stepped.data[i] != redrawn.data[i];
	EXPECT_EQ(off, 0);
}

// A file changed on disk after it was decoded ahead is decoded again when it is asked for.
TEST_F(DecodeAheadTest, AFileChangedAfterItWasDecodedAheadIsDecodedAgain)
{
	enum class Change { kReplacedByRename, kRewrittenInPlace, kTouchedToAnotherTime };
	for (Change change :
		{Change::kReplacedByRename, Change::kRewrittenInPlace, Change::kTouchedToAnotherTime}) {
		SCOPED_TRACE(int(change));
		Start();
		std::string second = fFolder / fOrder[1];
		ASSERT_TRUE(HoldsAfterWaiting(fOrder[1]));
		int width = 70, height = 20;
		unsigned colour = 0xffff00;
		switch (change) {
			case Change::kReplacedByRename: {
				std::string fresh = fFolder / "fresh.tmp";
				ASSERT_TRUE(WritePicture(fresh, width, height, colour));
				ASSERT_EQ(rename(fresh.c_str(), second.c_str()), 0);
				break;
			}
			case Change::kRewrittenInPlace: {
				struct stat before;
				ASSERT_EQ(stat(second.c_str(), &before), 0);
				ASSERT_TRUE(WritePicture(second, width, height, colour));
				struct stat after;
				ASSERT_EQ(stat(second.c_str(), &after), 0);
				ASSERT_EQ(after.st_ino, before.st_ino) << "the same file, written over";
				break;
			}
			case Change::kTouchedToAnotherTime: {
				// Same inode and size: only the time tells. Written over with a picture of the
				// same size in another colour whose file is as long, then dated a minute back.
				struct stat before;
				ASSERT_EQ(stat(second.c_str(), &before), 0);
				width = PictureOf(fOrder[1]).width;
				height = PictureOf(fOrder[1]).height;
				struct stat after = {};
				const unsigned levels[] = {0x00, 0x40, 0x80, 0xc0, 0xff};
				for (unsigned candidate = 0; candidate < 125; candidate++) {
					colour = levels[candidate / 25] << 16 | levels[candidate / 5 % 5] << 8
						| levels[candidate % 5];
					if (colour == PictureOf(fOrder[1]).colour)
						continue;
					ASSERT_TRUE(WritePicture(second, width, height, colour));
					ASSERT_EQ(stat(second.c_str(), &after), 0);
					if (after.st_size == before.st_size)
						break;
				}
				ASSERT_EQ(after.st_size, before.st_size) << "no colour gives a file as long";
				ASSERT_EQ(after.st_ino, before.st_ino);
				struct timespec times[2] = {before.st_atim, before.st_mtim};
				times[1].tv_sec -= 60;
				ASSERT_EQ(utimensat(AT_FDCWD, second.c_str(), times, 0), 0);
				break;
			}
		}
		Shown shown = Step(kShowNext);
		EXPECT_EQ(shown.title, fOrder[1]);
		EXPECT_EQ(shown.width, width);
		EXPECT_EQ(shown.height, height);
		EXPECT_EQ(shown.colour, colour) << std::hex << shown.colour;
		fRunner.reset();
		for (const std::string& leaf : fFolder.Order())
			unlink((fFolder / leaf).c_str());
	}
}

// Delete takes the entry whose picture was decoded ahead out of the list: its picture goes too,
// and no step shows it.
TEST_F(DecodeAheadTest, ADeletedEntrysPictureIsNeverShown)
{
	Start();
	ASSERT_TRUE(HoldsAfterWaiting(fOrder[1]));
	{
		// The cursor onto the entry that was decoded ahead, as a step that went past
		// unreadable entries leaves it on one that is not shown.
		SlideApp* app = fRunner->App();
		Locked lock(app);
		ASSERT_TRUE(app->List()->GoToPos(NumberOf(fOrder, fOrder[1])));
	}
	Shown shown = Step(kDeleteEntry);
	EXPECT_EQ(shown.title, fOrder[2]);
	EXPECT_EQ(shown.colour, PictureOf(fOrder[2]).colour);
	entry_ref deleted;
	ASSERT_EQ(get_ref_for_path((fFolder / fOrder[1]).c_str(), &deleted), B_OK);
	gptest::settle();
	Ahead()->WaitUntilIdle();
	EXPECT_FALSE(Ahead()->Holds(deleted));
	for (uint32 command : {kShowPrev, kShowNext, kShowFirst, kShowNext, kShowLast, kShowPrev}) {
		shown = Step(command);
		EXPECT_NE(shown.title, fOrder[1]);
		EXPECT_NE(shown.colour, PictureOf(fOrder[1]).colour);
	}
}

// The unit alone, on a looper of its own standing in for the window: the budget counts the
// picture shown, and a picture that does not fit beside it is left to the step.
TEST_F(DecodeAheadTest, APictureThatDoesNotFitBesideTheShownOneIsNotDecodedAhead)
{
	fFolder.AddPicture("big.png", 100, 100, 0x123456);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((fFolder / "big.png").c_str(), &ref), B_OK);
	const size_t picture = 100 * 100 * 4;
	struct Case {
		uint64 budget;
		size_t shown;
		bool ahead;
	} cases[] = {
		{2 * picture, picture, true},       // exactly fits
		{2 * picture, picture + 1, false},  // one byte short
		{picture, picture, false},          // the shown picture takes it all
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.shown);
		BLooper* window = new BLooper("window");
		{
			DecodeAhead ahead(c.budget);
			window->Lock();
			ahead.Attach(window);
			window->Unlock();
			window->Run();
			ahead.Schedule({ref}, c.shown);
			gptest::settle();
			ahead.WaitUntilIdle();
			EXPECT_EQ(ahead.Holds(ref), c.ahead);
			std::unique_ptr<BBitmap> bitmap;
			EXPECT_EQ(ahead.Claim(ref, (fFolder / "big.png").c_str(), &bitmap),
				c.ahead ? DecodeAhead::Answer::kPicture : DecodeAhead::Answer::kUnknown);
			EXPECT_EQ(bool(bitmap), c.ahead);
		}
		window->Lock();
		window->Quit();
	}
}

}  // namespace

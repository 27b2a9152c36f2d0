// Entries received (opened with the program, chosen in the open panel, dropped on the window):
// their folder is loaded and, where the entry is in it, that very entry is shown.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DirImageFilter.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "support/AppDefs.h"
#include "ViewerState.h"
#include "ViewerTest.h"
#include "window/SlideWin.h"
#include "testing/Testing.h"

namespace {

entry_ref RefFor(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

BMessage RefsMessage(uint32 what, const std::vector<std::string>& paths)
{
	BMessage message(what);
	for (const std::string& path : paths) {
		entry_ref ref = RefFor(path);
		message.AddRef("refs", &ref);
	}
	return message;
}

class RefsTest : public ViewerTest {
protected:
	void SetUp() override
	{
		ViewerTest::SetUp();
		fFolder.AddFolder("here");
		fFolder.AddFolder("there");
		fFolder.AddFolder("start");
		for (const char* name : {"start/s.png", "here/a.png", "here/b.png", "here/c.png", "there/x.png", "there/y.png"})
			fFolder.AddPicture(name, 20, 20);
		fFolder.AddText("here/notes.txt");
		fFolder.AddLink("here/same-folder-link.png", fFolder / "here/c.png");
		fFolder.AddLink("here/to-there.png", fFolder / "there/y.png");
		fHere = PicturesIn(FixtureFolder::OrderOf(fFolder / "here"),
			{"a.png", "b.png", "c.png", "same-folder-link.png", "to-there.png"});
		fThere = PicturesIn(FixtureFolder::OrderOf(fFolder / "there"), {"x.png", "y.png"});
	}
	// Starts on a folder of one picture, then receives `message`.
	ViewerState Receive(BMessage* message)
	{
		AppRunner runner({"glimmerpix", fFolder / "start"});
		runner.Post(message);
		gptest::settle();
		return StateOf(runner);
	}

	FixtureFolder fFolder;
	std::vector<std::string> fHere, fThere;
};

TEST_F(RefsTest, ReceivedPictureIsShownItself)
{
	// The last picture of the folder, so that the first one would differ.
	BMessage message = RefsMessage(B_REFS_RECEIVED, {fFolder / ("here/" + fHere.back())});
	ViewerState state = Receive(&message);
	EXPECT_EQ(state.title, fHere.back());
	EXPECT_EQ(state.current, fHere.back());
}

TEST_F(RefsTest, ReceivedFolderShowsItsFirstPicture)
{
	BMessage message = RefsMessage(B_REFS_RECEIVED, {fFolder / "here"});
	ViewerState state = Receive(&message);
	EXPECT_EQ(state.title, fHere.front());
	EXPECT_EQ(state.count, int32(FixtureFolder::OrderOf(fFolder / "here").size()));
}

// A link in the same folder is found as itself and shows as its target's picture; a link into
// another folder loads that folder, where the link is not, so its first picture shows.
TEST_F(RefsTest, ReceivedLinksLoadTheirTargetsFolder)
{
	BMessage same = RefsMessage(B_REFS_RECEIVED, {fFolder / "here/same-folder-link.png"});
	EXPECT_EQ(Receive(&same).title, "same-folder-link.png");

	BMessage across = RefsMessage(B_REFS_RECEIVED, {fFolder / "here/to-there.png"});
	ViewerState state = Receive(&across);
	EXPECT_EQ(state.title, fThere.front());
	EXPECT_EQ(state.count, int32(FixtureFolder::OrderOf(fFolder / "there").size()));
}

TEST_F(RefsTest, OnlyTheFirstOfSeveralCounts)
{
	BMessage message = RefsMessage(B_REFS_RECEIVED,
		{fFolder / ("here/" + fHere.back()), fFolder / "there/x.png", fFolder / "there/y.png"});
	EXPECT_EQ(Receive(&message).title, fHere.back());
}

TEST_F(RefsTest, MessageWithoutUsableRefsIsIgnored)
{
	BMessage none(B_REFS_RECEIVED);
	BMessage wrongType(B_REFS_RECEIVED);
	wrongType.AddString("refs", (fFolder / "here/a.png").c_str());
	for (BMessage* message : {&none, &wrongType}) {
		ViewerState state = Receive(message);
		EXPECT_EQ(state.title, "s.png");
		EXPECT_EQ(state.count, 1);
	}
}

// Files dropped on the window reach the application with every reference, and open.
TEST_F(RefsTest, DropOnTheWindowOpensTheFirstEntry)
{
	AppRunner runner({"glimmerpix", fFolder / "start"});
	BMessage drop = RefsMessage(B_SIMPLE_DATA, {fFolder / ("here/" + fHere.back()), fFolder / "there/x.png"});
	EXPECT_EQ(runner.App()->ViewerMessenger().SendMessage(&drop), B_OK);
	gptest::settle();
	EXPECT_EQ(StateOf(runner).title, fHere.back());

	// Drops without entries change nothing.
	BMessage empty(B_SIMPLE_DATA);
	BMessage wrongType(B_SIMPLE_DATA);
	wrongType.AddString("refs", (fFolder / "there/y.png").c_str());
	for (BMessage* message : {&empty, &wrongType})
		EXPECT_EQ(runner.App()->ViewerMessenger().SendMessage(message), B_OK);
	gptest::settle();
	EXPECT_EQ(StateOf(runner).title, fHere.back());
}

TEST(DirImageFilterTest, ListsFoldersAndImageTypesOnly)
{
	FixtureFolder folder;
	folder.AddFolder("sub");
	folder.AddPicture("p.png", 4, 4);
	folder.AddLink("sub-link", folder / "sub");
	struct Case {
		const char* leaf;
		const char* type;
		bool listed;
	} cases[] = {
		{"sub", "application/x-vnd.Be-directory", true},
		{"sub", nullptr, true},
		{"p.png", "image/png", true},
		{"p.png", "Image/png", false},
		{"p.png", "image", false},
		{"p.png", "text/plain", false},
		{"p.png", nullptr, false},
		// A link is judged as itself: a link to a folder is no folder.
		{"sub-link", "inode/symlink", false},
	};
	DirImageFilter filter;
	for (const Case& c : cases) {
		entry_ref ref = RefFor(folder / c.leaf);
		BNode node(&ref);
		struct stat st;
		lstat((folder / c.leaf).c_str(), &st);
		EXPECT_EQ(filter.Filter(&ref, &node, &st, c.type), c.listed)
			<< c.leaf << " " << (c.type ? c.type : "(no type)");
	}
}

}  // namespace

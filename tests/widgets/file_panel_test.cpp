// The open panel on real scratch folders: what its filter is asked, moving through folders,
// the message a choice sends, and a FIFO that must not stop the listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <climits>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/InterfaceDefs.h"
#include "interface/panel/FilePanel.h"
#include "interface/panel/PanelWindow.h"
#include "interface/panel/RefFilter.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "storage/EntryRef.h"
#include "testing/TempFolder.h"
#include "testing/Testing.h"
#include "WidgetTest.h"

using display::NamedKey;

namespace {

// Far beyond how long reading a folder takes; only a hang reaches it.
constexpr auto kWatchdog = std::chrono::seconds(60);

// The first bytes of a PNG file: enough for the type to be found from the content.
const unsigned char kPngHeader[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
	0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xde};

// Remembers every entry the panel asked about, with its type, and lets the test wait until a
// number of them have been asked.
class RecordingFilter : public BRefFilter {
public:
	bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fSeen[ref->name] = mimeType != nullptr ? mimeType : "";
		fNodeValid = fNodeValid && node != nullptr && st != nullptr;
		fCalls++;
		fChanged.notify_all();
		return ref->name.rfind("hidden", 0) != 0;
	}

	// Waits (with a watchdog) until `calls` questions in all have been asked.
	bool WaitForCalls(int calls)
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, kWatchdog, [&] { return fCalls >= calls; });
	}

	std::map<std::string, std::string> Seen()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fSeen;
	}
	int Calls()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fCalls;
	}
	bool NodesValid()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fNodeValid;
	}
	void Reset()
	{
		std::lock_guard<std::mutex> hold(fLock);
		fSeen.clear();
		fCalls = 0;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::map<std::string, std::string> fSeen;
	int fCalls = 0;
	bool fNodeValid = true;
};

class FilePanelTest : public WidgetTest {
protected:
	void SetUp() override
	{
		WidgetTest::SetUp();
		ASSERT_TRUE(fFolder.Ok());
		WriteFile("b-picture.png", std::string(reinterpret_cast<const char*>(kPngHeader), sizeof kPngHeader));
		WriteFile("a-notes.txt", "plain words\n");
		WriteFile("hidden-by-filter.png", std::string(reinterpret_cast<const char*>(kPngHeader), sizeof kPngHeader));
		ASSERT_TRUE(fFolder.MakeFolder("sub"));
		WriteFile("sub/inner.png", std::string(reinterpret_cast<const char*>(kPngHeader), sizeof kPngHeader));
		ASSERT_TRUE(fFolder.MakeFifo("pipe"));
		fReceiver = new RecordingLooper();
		fReceiver->Run();
	}

	void TearDown() override
	{
		fReceiver->Lock();
		fReceiver->Quit();
		WidgetTest::TearDown();
	}

	void WriteFile(const std::string& name, const std::string& bytes)
	{
		ASSERT_TRUE(fFolder.WriteFile(name, bytes)) << name;
	}

	// Moves the keyboard to the panel's path field and empties it, as a user about to type would.
	void ClearPathField(BWindow* window)
	{
		gptest::PressKey(window, NamedKey::kTab);
		for (int i = 0; i < 64; i++)
			gptest::PressKey(window, NamedKey::kBackspace);
	}

	entry_ref RefFor(const std::string& path)
	{
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
		return ref;
	}

	std::unique_ptr<BFilePanel> MakePanel(const std::string& dir, uint32 flavors = B_FILE_NODE | B_DIRECTORY_NODE)
	{
		BMessenger target(fReceiver);
		entry_ref start = RefFor(dir);
		return std::make_unique<BFilePanel>(B_OPEN_PANEL, &target, &start, flavors, false, nullptr, &fFilter,
			false, true);
	}

	std::string PanelDirectory(const BFilePanel& panel)
	{
		entry_ref ref;
		panel.GetPanelDirectory(&ref);
		return ref.Path();
	}

	// Shows the panel and waits until every entry of its folder (`entries` of them) is listed.
	void ShowAndRead(BFilePanel& panel, int entries)
	{
		fFilter.Reset();
		panel.Show();
		ASSERT_TRUE(fFilter.WaitForCalls(entries));
		gptest::settle();
	}

	gptest::TempFolder fFolder{"panel"};
	const std::string fDir = fFolder.Path();
	RecordingFilter fFilter;
	RecordingLooper* fReceiver = nullptr;
};

}  // namespace

TEST_F(FilePanelTest, FilterIsAskedAboutEveryEntryWithItsType)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	std::map<std::string, std::string> seen = fFilter.Seen();
	EXPECT_EQ(seen.size(), 5u);
	EXPECT_EQ(seen["b-picture.png"], "image/png");
	EXPECT_EQ(seen["hidden-by-filter.png"], "image/png");
	EXPECT_EQ(seen["a-notes.txt"], "text/plain");
	EXPECT_EQ(seen["sub"], "application/x-vnd.Be-directory");
	// The FIFO is typed from its stat alone: reading the folder did not wait on it.
	EXPECT_EQ(seen["pipe"], "inode/fifo");
	EXPECT_TRUE(fFilter.NodesValid());
	// The path field names the scratch folder, whose name differs from run to run: the inside
	// of the field is left out of the comparison.
	BWindow* window = panel->Window();
	gptest::Pixels shown = gptest::WindowPixels(window);
	shown.Fill(WithLock(window, [&] {
		BView* path = window->FindView("path");
		return path->ConvertToWindow(path->Bounds()).InsetByCopy(2, 2);
	}), 0xff808080);
	EXPECT_TRUE(gptest::MatchesGolden(shown, "widgets", "open-panel"));

	// Showing a shown panel does nothing more: nobody is asked again.
	panel->Show();
	gptest::settle();
	EXPECT_EQ(fFilter.Calls(), 5);
	EXPECT_TRUE(panel->IsShowing());
}

TEST_F(FilePanelTest, FoldersAreEnteredAndLeft)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	BWindow* window = panel->Window();
	// Rows, folders first: sub, a-notes.txt, b-picture.png, pipe (the filter hid one).
	fFilter.Reset();
	gptest::PressKey(window, NamedKey::kDown);  // selects "sub"
	gptest::PressKey(window, NamedKey::kEnter);    // enters it
	ASSERT_TRUE(fFilter.WaitForCalls(1));
	gptest::settle();
	EXPECT_EQ(PanelDirectory(*panel), fDir + "/sub");
	EXPECT_EQ(fFilter.Seen().count("inner.png"), 1u);

	fFilter.Reset();
	ClickInView(window, window->FindView("parent"), BPoint(10, 10));
	ASSERT_TRUE(fFilter.WaitForCalls(5));
	gptest::settle();
	EXPECT_EQ(PanelDirectory(*panel), fDir);

	// A double click enters a folder too.
	fFilter.Reset();
	DoubleClickRow(window, 0);
	ASSERT_TRUE(fFilter.WaitForCalls(1));
	gptest::settle();
	EXPECT_EQ(PanelDirectory(*panel), fDir + "/sub");
}

TEST_F(FilePanelTest, OpenSendsTheChosenRefAndHides)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	BWindow* window = panel->Window();
	for (NamedKey key : {NamedKey::kDown, NamedKey::kDown, NamedKey::kDown})  // sub, a-notes.txt, b-picture.png
		gptest::PressKey(window, key);
	ClickInView(window, window->FindView("open"), BPoint(10, 10));
	gptest::settle();

	std::vector<BMessage> got = fReceiver->Messages();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].what, B_REFS_RECEIVED);
	entry_ref ref;
	ASSERT_EQ(got[0].FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref, RefFor(fDir + "/b-picture.png"));
	EXPECT_FALSE(panel->IsShowing());

	// Shown again, it opens where it was and reads the folder afresh.
	ShowAndRead(*panel, 5);
	EXPECT_EQ(PanelDirectory(*panel), fDir);
}

TEST_F(FilePanelTest, OpenOnAFolderChoosesIt)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	gptest::PressKey(panel->Window(), NamedKey::kDown);  // "sub"
	ClickInView(panel->Window(), panel->Window()->FindView("open"), BPoint(10, 10));
	gptest::settle();
	std::vector<BMessage> got = fReceiver->Messages();
	ASSERT_EQ(got.size(), 1u);
	entry_ref ref;
	ASSERT_EQ(got[0].FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref, RefFor(fDir + "/sub"));
}

TEST_F(FilePanelTest, FilesOnlyPanelEntersAFolderOnOpen)
{
	auto panel = MakePanel(fDir, B_FILE_NODE);
	ShowAndRead(*panel, 5);
	fFilter.Reset();
	gptest::PressKey(panel->Window(), NamedKey::kDown);
	ClickInView(panel->Window(), panel->Window()->FindView("open"), BPoint(10, 10));
	ASSERT_TRUE(fFilter.WaitForCalls(1));
	gptest::settle();
	EXPECT_TRUE(fReceiver->Messages().empty());
	EXPECT_EQ(PanelDirectory(*panel), fDir + "/sub");
}

// Cancel, Escape and the close box hide the panel and tell the target so, with no choice.
TEST_F(FilePanelTest, CancelEscapeAndCloseBoxHideWithoutAChoice)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	ClickInView(panel->Window(), panel->Window()->FindView("cancel"), BPoint(10, 10));
	gptest::settle();
	EXPECT_FALSE(panel->IsShowing());
	ShowAndRead(*panel, 5);
	gptest::PressKey(panel->Window(), NamedKey::kEscape);
	gptest::settle();
	EXPECT_FALSE(panel->IsShowing());
	ShowAndRead(*panel, 5);
	gptest::PressCloseBox(panel->Window());
	gptest::settle();
	EXPECT_FALSE(panel->IsShowing());
	std::vector<BMessage> got = fReceiver->Messages();
	ASSERT_EQ(got.size(), 3u);
	for (BMessage& m : got) {
		EXPECT_EQ(m.what, uint32(B_CANCEL));
		int32 oldWhat = 0;
		EXPECT_EQ(m.FindInt32("old_what", &oldWhat), B_OK);
		EXPECT_EQ(oldWhat, int32(B_REFS_RECEIVED));
		EXPECT_FALSE(m.HasRef("refs"));
	}
}

// Ctrl with a letter types nothing; a typed path that leads nowhere is named in the panel,
// which stays open and sends nothing.
TEST_F(FilePanelTest, TypedPathThatLeadsNowhereIsNamedAndCtrlTypesNothing)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	BWindow* window = panel->Window();
	ClearPathField(window);
	for (char key : {'a', 'x', 'v'})
		gptest::PressCommandKey(window, key);
	gptest::TypeText(window, fDir + "/missing");
	gptest::PressKey(window, NamedKey::kEnter);
	gptest::settle();
	EXPECT_TRUE(panel->IsShowing());
	EXPECT_TRUE(fReceiver->Messages().empty());
	auto* panelWindow = dynamic_cast<PanelWindow*>(window);
	ASSERT_NE(panelWindow, nullptr);
	EXPECT_EQ(WithLock(window, [&] { return panelWindow->StatusText(); }),
		"No such folder or file: missing");
	// A path that leads somewhere clears the line.
	for (int i = 0; i < 8; i++)
		gptest::PressKey(window, NamedKey::kBackspace);
	gptest::PressKey(window, NamedKey::kEnter);
	gptest::settle();
	EXPECT_EQ(WithLock(window, [&] { return panelWindow->StatusText(); }), "");
}

TEST_F(FilePanelTest, TypedPathIsFollowed)
{
	auto panel = MakePanel(fDir);
	ShowAndRead(*panel, 5);
	BWindow* window = panel->Window();
	ClearPathField(window);
	gptest::TypeText(window, fDir + "/sub/inner.png");
	gptest::PressKey(window, NamedKey::kEnter);
	gptest::settle();
	std::vector<BMessage> got = fReceiver->Messages();
	ASSERT_EQ(got.size(), 1u);
	entry_ref ref;
	ASSERT_EQ(got[0].FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref, RefFor(fDir + "/sub/inner.png"));
}

TEST_F(FilePanelTest, StartsInTheHomeFolderAndSendsToTheApplication)
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/') {
		BFilePanel atHome(B_OPEN_PANEL, nullptr, nullptr, B_FILE_NODE, false, nullptr, &fFilter);
		char resolved[PATH_MAX];
		ASSERT_NE(realpath(home, resolved), nullptr);
		EXPECT_EQ(PanelDirectory(atHome), resolved);
	}

	entry_ref start = RefFor(fDir);
	BFilePanel panel(B_OPEN_PANEL, nullptr, &start, B_FILE_NODE, false, nullptr, &fFilter);
	App().Clear();
	ShowAndRead(panel, 5);
	for (NamedKey key : {NamedKey::kDown, NamedKey::kDown, NamedKey::kEnter})  // sub, a-notes.txt: chosen with Enter
		gptest::PressKey(panel.Window(), key);
	gptest::settle();
	EXPECT_EQ(App().Count(B_REFS_RECEIVED), 1);
	EXPECT_FALSE(panel.IsShowing());
}

TEST_F(FilePanelTest, LargeFolderIsListedWhole)
{
	std::string big = fDir + "/big";
	ASSERT_EQ(mkdir(big.c_str(), 0755), 0);
	constexpr int kEntries = 10000;
	for (int i = 0; i < kEntries; i++)
		std::ofstream(big + "/f" + std::to_string(i) + ".txt") << i;
	auto panel = MakePanel(big);
	ShowAndRead(*panel, kEntries);
	EXPECT_EQ(fFilter.Seen().size(), size_t(kEntries));
	EXPECT_EQ(fFilter.Seen()["f9999.txt"], "text/plain");
}

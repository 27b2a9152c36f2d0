// From the command line to one loaded directory: what is loaded, what is printed, and when the
// open panel shows.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamCapture.h"
#include "ViewerState.h"
#include "ViewerTest.h"

namespace {

std::string NextFileLines(const std::vector<std::string>& order)
{
	std::string lines;
	for (const std::string& name : order)
		lines += "next file: " + name + " \n";
	return lines;
}

struct StartupCase {
	const char* name;
	// Fills the fixture folder and returns the command line's path ("" for none) and the
	// folder whose entries are expected to be listed ("" for none).
	std::function<void(FixtureFolder&, std::string* argument, std::string* loaded)> prepare;
	bool popPanel;  // as stored before the start
	bool panelShown;
	bool windowShown;
	bool asRefs = false;  // the path given in the launch form "--refs PATH"
};

class StartupTest : public ViewerTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupTest, LoadsTheRightFolderAndPrintsEveryEntry)
{
	const StartupCase& c = GetParam();
	FixtureFolder folder;
	std::string argument, loaded;
	c.prepare(folder, &argument, &loaded);

	std::vector<std::string> argv = {"glimmerpix"};
	if (c.asRefs)
		argv.push_back("--refs");
	if (!argument.empty())
		argv.push_back(argument);
	std::vector<std::string> order;
	if (!loaded.empty())
		order = FixtureFolder::OrderOf(loaded);
	if (!c.popPanel)
		StoreSettings([](BMessage* record) { record->AddBool(kKeyPopPanel, false); });

	StreamCapture out(1);
	ViewerState state;
	{
		AppRunner runner(argv);
		state = StateOf(runner);
	}
	std::string printed = out.Take();

	if (loaded.empty() && !argument.empty())
		EXPECT_EQ(printed, "Path dosn't exist (path:" + argument + ").\n");
	else
		EXPECT_EQ(printed, NextFileLines(order));
	EXPECT_EQ(state.count, int32(order.size()));
	EXPECT_EQ(state.panelShown, c.panelShown);
	EXPECT_EQ(state.window, c.windowShown);
}

const StartupCase kStartupCases[] = {
	{"NoArgument", [](FixtureFolder&, std::string*, std::string*) {}, true, true, false},
	{"MissingPath",
		[](FixtureFolder& f, std::string* argument, std::string*) { *argument = f / "missing.png"; },
		true, true, false},
	// The launch form is the received entry it stands for: one that does not exist is said so.
	{"MissingEntryInTheLaunchForm",
		[](FixtureFolder& f, std::string* argument, std::string*) { *argument = f / "missing.png"; },
		true, true, false, true},
	{"EmptyFolder",
		[](FixtureFolder& f, std::string* argument, std::string* loaded) {
			f.AddFolder("empty");
			*argument = *loaded = f / "empty";
		},
		true, true, false},
	{"PictureFile",
		[](FixtureFolder& f, std::string* argument, std::string* loaded) {
			f.AddPicture("a.png", 30, 20);
			f.AddPicture("b.png", 40, 30);
			f.AddText("notes.txt");
			*argument = f / "b.png";
			*loaded = f.Path();
		},
		true, false, true},
	// Subfolders count as entries: start-up shows no panel, and navigation finds no picture
	// (with the panel switched off it shows nothing at all).
	{"FoldersOnly",
		[](FixtureFolder& f, std::string* argument, std::string* loaded) {
			f.AddFolder("one");
			f.AddFolder("two");
			*argument = *loaded = f.Path();
		},
		false, false, false},
	// The link is not followed: the folder that holds it is loaded, not the one it names.
	{"LinkToFolder",
		[](FixtureFolder& f, std::string* argument, std::string* loaded) {
			f.AddFolder("holder");
			f.AddFolder("target");
			f.AddPicture("target/inside.png", 10, 10);
			f.AddLink("holder/link", f / "target");
			f.AddText("holder/readme.txt");
			*argument = f / "holder/link";
			*loaded = f / "holder";
		},
		false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Viewer, StartupTest, ::testing::ValuesIn(kStartupCases),
	[](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

// Named file or not, the folder's first readable picture is the one shown.
TEST_F(ViewerTest, PictureOnTheCommandLineShowsTheFoldersFirstPicture)
{
	FixtureFolder folder;
	folder.AddText("notes.txt");
	folder.AddPicture("a.png", 30, 20);
	folder.AddPicture("b.png", 40, 30);
	folder.AddPicture("c.png", 50, 40);
	std::vector<std::string> pictures = PicturesIn(folder.Order(), {"a.png", "b.png", "c.png"});
	// Name the last picture in the folder's order, so the first one differs from it.
	AppRunner runner({"glimmerpix", folder / pictures.back()});
	ViewerState state = StateOf(runner);
	EXPECT_EQ(state.title, pictures.front());
	EXPECT_EQ(state.current, pictures.front());
}

}  // namespace

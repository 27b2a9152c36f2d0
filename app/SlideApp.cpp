// The application object's life and its start-up: from a path or a received entry to one
// loaded directory.
#include "app/SlideApp.h"

#include "app/DecodeAhead.h"
#include "app/Diagnostics.h"
#include "app/DirImageFilter.h"
#include "interface/TextLayout.h"
#include "interface/panel/FilePanel.h"
#include "list/EntryRefList.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "translation/HelperDecoding.h"

namespace {
// Files and folders can both be chosen in the open panel.
constexpr uint32 kPanelNodeFlavors = B_FILE_NODE | B_DIRECTORY_NODE;
}

SlideApp::SlideApp()
	: BApplication(kAppSignature),
	  fWindow(NULL),
	  fWindowCount(0),
	  fPanel(NULL),
	  fList(NULL),
	  fFilter(NULL),
	  fAhead(new DecodeAhead()),
	  fShownBytes(0),
	  fHoldSave(false),
	  fSettingsChanged(false)
{
	// While the settings, the folder and the first picture are read (and the display connects,
	// from the application kit), the decoder helpers start and the fonts load: the first
	// window needs both.
	helper_decoding::Prepare();
	text_layout::WarmUp();
	LoadSettings();
	fWindow = NULL;
	fList = new Entry_ref_Kaedetlist();
	fWindowCount = 0;
	fFilter = new DirImageFilter();
	// No target and no message: a choice arrives as B_REFS_RECEIVED for the application.
	fPanel = new BFilePanel(B_OPEN_PANEL, NULL, NULL, kPanelNodeFlavors, false, NULL, fFilter,
		false, true);
}

SlideApp::~SlideApp()
{
	SaveSettings();
	delete fAhead;
	delete fPanel;  // before the filter it refers to
	delete fFilter;
	delete fList;
}

void SlideApp::ArgvReceived(int32 argc, char** argv)
{
	if (argc <= 1)
		return;
	SetToDirectory(argv[1]);
	// A fresh list stands before its first entry: the directory's first readable picture shows,
	// whichever file was named.
	if (fList->GetEntryCount() > 0)
		PostMessage(kShowNext);
	else
		ShowPanel();
}

void SlideApp::RefsReceived(BMessage* message)
{
	type_code type = 0;
	if (message->GetInfo("refs", &type) != B_OK || type != B_REF_TYPE)
		return;
	entry_ref ref;
	if (message->FindRef("refs", 0, &ref) != B_OK)
		return;
	BEntry entry(&ref, true);
	BPath path;
	if (entry.GetPath(&path) != B_OK || path.Path() == NULL)
		return;
	SetToDirectory(path.Path());
	if (fList->GetEntryCount() <= 0) {
		ShowPanel();
		return;
	}
	entry_ref* found = fList->GetNextEntry();
	while (found != NULL && *found != ref)
		found = fList->GetNextEntry();
	if (found != NULL)
		PostMessage(kShowCurrent);
	else {
		fList->GoToFirst();
		PostMessage(kShowNext);
	}
}

void SlideApp::ReadyToRun()
{
	if (fList->GetEntryCount() == 0)
		ShowPanel();
}

void SlideApp::SetToDirectory(const char* path)
{
	BEntry entry(path, false);
	BDirectory directory;
	if (!entry.Exists()) {
		PrintLine("Path dosn't exist (path:%s).\n", path);
		return;
	}
	if (entry.IsDirectory())
		directory.SetTo(&entry);
	else {
		// A file or a link (not followed): the folder that holds it.
		BPath parent(&entry);
		if (parent.GetParent(&parent) == B_OK)
			directory.SetTo(parent.Path());
		else
			PrintLine("GetParent error (path:%s).\n", path);
	}
	if (directory.InitCheck() == B_OK)
		IndlaesDirectory(directory);
}

void SlideApp::IndlaesDirectory(BDirectory directory)
{
	delete fList;
	fList = new Entry_ref_Kaedetlist();
	fAhead->ForgetAll();
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK) {
		PrintLine("next file: %s \n", ref.name.c_str());
		if (fList->PutEntry(ref) != B_OK)
			break;
	}
}

void SlideApp::ShowPanel()
{
	fPanel->Show();
}

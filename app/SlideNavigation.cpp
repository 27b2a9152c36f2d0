// Stepping through the picture list, the life of the viewer window and the forwarding of keys.
#include <memory>
#include <vector>

#include "app/DecodeAhead.h"
#include "app/SlideApp.h"
#include "graphics/Bitmap.h"
#include "interface/panel/FilePanel.h"
#include "list/EntryRefList.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "support/AppDefs.h"
#include "translation/TranslationUtils.h"
#include "window/SlideWin.h"

namespace {
// How many entries past the shown picture the guess may look for the next one: a longer run of
// entries that are not pictures is walked by the step itself.
constexpr int32 kAheadReach = 32;
}

void SlideApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kShowCurrent: ShowCurrent(); break;
		case kShowNext: ShowNext(); break;
		case kShowPrev: ShowPrev(); break;
		case kShowFirst: ShowFirst(); break;
		case kShowLast: ShowLast(); break;
		case kDeleteEntry: DeleteEntry(); break;
		case kOpenPanel: ShowPanel(); break;
		case kWindowClosed: CloseTheWindow(); break;
		case B_KEY_DOWN: ForwardKey(message); break;
		case kSettings: ReceiveSettingsReport(message); break;
		case B_CANCEL: PanelCancelled(); break;
		case B_SILENT_RELAUNCH: Relaunched(); break;
		default: break;
	}
	BApplication::MessageReceived(message);
}

status_t SlideApp::ShowImageRef(entry_ref* ref)
{
	if (ref == NULL)
		return B_ERROR;
	BEntry entry(ref, false);
	BPath path(&entry);
	std::unique_ptr<BBitmap> bitmap;
	if (path.Path() != NULL) {
		switch (fAhead->Claim(*ref, path.Path(), &bitmap)) {
			case DecodeAhead::Answer::kPicture: break;
			case DecodeAhead::Answer::kNotPicture: return kBadImage;
			case DecodeAhead::Answer::kUnknown:
				bitmap.reset(BTranslationUtils::GetBitmapFile(path.Path(), NULL));
				break;
		}
	}
	// Folders, links to folders and files no translator reads all end here.
	if (!bitmap)
		return kBadImage;
	fShownBytes = bitmap->Length();
	if (fWindow == NULL) {
		CreateTheWindow(bitmap.release(), path.Leaf());
		return B_OK;
	}
	// Once the window has gone nothing reaches it, and the picture read for it is freed.
	if (LockViewer()) {
		fWindow->FlipPicture(bitmap.release(), path.Leaf());
		fWindow->Unlock();
	}
	return B_OK;
}

bool SlideApp::ListIsEmpty()
{
	if (fList->GetEntryCount() > 0)
		return false;
	ShowPanel();
	return true;
}

void SlideApp::ShowNext()
{
	if (ListIsEmpty())
		return;
	status_t status;
	do
		status = ShowImageRef(fList->GetNextEntry());
	while (status == kBadImage);
	if (status == B_OK)
		DecodeAheadFrom(Travel::kForward);
	// At the end the cursor stays on the last entry and the picture shown before stays.
	if (status == B_ERROR && fSettings.pop_panel)
		ShowPanel();
}

void SlideApp::ShowPrev()
{
	if (ListIsEmpty())
		return;
	status_t status;
	do
		status = ShowImageRef(fList->GetPrevEntry());
	while (status == kBadImage);
	if (status == B_OK)
		DecodeAheadFrom(Travel::kBackward);
	// Off the start: the first readable picture once more.
	if (status == B_ERROR) {
		PostMessage(kShowNext);
		if (fSettings.pop_panel)
			ShowPanel();
	}
}

void SlideApp::ShowFirst()
{
	if (ListIsEmpty())
		return;
	fList->GoToFirst();
	status_t status;
	do
		status = ShowImageRef(fList->GetNextEntry());
	while (status == kBadImage);
	if (status == B_OK)
		DecodeAheadFrom(Travel::kForward);
	if (status == B_ERROR)
		ShowPanel();
}

void SlideApp::ShowLast()
{
	if (ListIsEmpty())
		return;
	fList->GoToLast();
	status_t status = ShowImageRef(fList->GetCurrentEntry());
	while (status == kBadImage)
		status = ShowImageRef(fList->GetPrevEntry());
	if (status == B_OK)
		DecodeAheadFrom(Travel::kBackward);
	if (status == B_ERROR)
		ShowPanel();
}

// The entry at the cursor or, when it does not read, the first readable one after it; never
// backwards.
void SlideApp::ShowCurrent()
{
	if (ListIsEmpty())
		return;
	entry_ref* ref = fList->GetCurrentEntry();
	if (ref == NULL) {
		ShowPanel();
		return;
	}
	status_t status = ShowImageRef(ref);
	while (status == kBadImage) {
		ref = fList->GetNextEntry();
		if (ref == NULL) {
			ShowPanel();
			return;
		}
		status = ShowImageRef(ref);
	}
	DecodeAheadFrom(Travel::kForward);
}

// Only the list entry goes; the file stays on disk. Whatever was read ahead of it goes too.
void SlideApp::DeleteEntry()
{
	if (entry_ref* current = fList->GetCurrentEntry())
		fAhead->Forget(*current);
	(void)fList->DeleteEntry();
	PostMessage(kShowCurrent);
}

void SlideApp::CreateTheWindow(BBitmap* bitmap, const char* name)
{
	fWindowCount++;
	fWindow = new SlideWin(fSettings, bitmap, name);
	fWindowMessenger = BMessenger(fWindow, fWindow);
	fAhead->Attach(fWindow);
	// The picture decoded ahead is drawn ahead as well, when the window will keep its size.
	fAhead->SetPrepare([window = fWindowMessenger](const BBitmap& bitmap) {
		return SlideWin::DrawAhead(window, bitmap);
	});
	fWindow->Show();
	PostSettings();
}

void SlideApp::CloseTheWindow()
{
	fWindowCount--;
	if (fWindowCount <= 0)
		PostMessage(B_QUIT_REQUESTED);
}

bool SlideApp::LockViewer()
{
	return fWindow != NULL && fWindowMessenger.LockTarget();
}

// A key that reaches the application goes on to the picture view through the window; before
// the first picture, and after the window has gone, it goes nowhere.
void SlideApp::ForwardKey(BMessage* message)
{
	if (!LockViewer())
		return;
	(void)fWindow->PostMessage(message, fWindow, NULL);
	fWindow->Unlock();
}

// With no window the open panel is all the user can see of the program: once it goes without
// a choice, nothing would be left to reach the program by, so it ends (saving as always).
void SlideApp::PanelCancelled()
{
	if (fWindowCount <= 0 || !fWindowMessenger.IsValid())
		PostMessage(B_QUIT_REQUESTED);
}

// Started again with nothing to open: the viewer comes to the front, or the panel when there
// is no viewer window.
void SlideApp::Relaunched()
{
	if (LockViewer()) {
		fWindow->Activate(true);
		fWindow->Unlock();
		return;
	}
	ShowPanel();
	if (BWindow* panel = fPanel->Window(); panel != NULL && panel->Lock()) {
		panel->Activate(true);
		panel->Unlock();
	}
}

// The entries after the cursor in the direction of travel go to the decode ahead; the cursor
// ends where it was.
void SlideApp::DecodeAheadFrom(Travel travel)
{
	std::vector<entry_ref> following;
	int32 position = fList->GetPos();
	for (int32 i = 0; i < kAheadReach; i++) {
		entry_ref* ref = travel == Travel::kForward ? fList->GetNextEntry() : fList->GetPrevEntry();
		if (ref == NULL)
			break;
		following.push_back(*ref);
	}
	(void)fList->GoToPos(position);
	fAhead->Schedule(std::move(following), fShownBytes);
}

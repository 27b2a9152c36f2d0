// The window of an open panel: a path field and a parent-folder button above the list of the
// folder's entries, Cancel and Open below. It holds what the panel was built with (what may be
// chosen, the target, the message, the filter) and is driven through BFilePanel, whose calls
// lock it.
#pragma once

#include <memory>
#include <string>

#include "app/Messenger.h"
#include "interface/panel/DirectoryReader.h"
#include "interface/Window.h"
#include "storage/EntryRef.h"

#include "interface/Forward.h"
#include "interface/panel/Forward.h"

class FileListView;
class PanelStatus;
class PathField;
struct PanelEntry;

class PanelWindow : public BWindow {
public:
	PanelWindow(const std::string& startDirectory, uint32 nodeFlavors, BMessenger target,
		const BMessage* message, BRefFilter* filter, bool hideWhenDone);
	~PanelWindow() override;

	// Everything below is called with the window locked.
	// Shows the window, reading its folder afresh, unless it is shown already.
	void ShowPanel();
	void HidePanel();
	// Moves to a folder (a path that is not one is ignored); false when it cannot be opened.
	bool SetDirectory(const std::string& path);
	const std::string& Directory() const { return fDirectory; }
	void SetTarget(BMessenger target) { fTarget = target; }
	BMessenger Target() const { return fTarget; }
	void SetMessage(const BMessage* message);
	void SetFilter(BRefFilter* filter);
	BRefFilter* Filter() const { return fFilter; }
	void SetHideWhenDone(bool hide) { fHideWhenDone = hide; }
	// The line that says why the last typed path led nowhere (empty when it did not).
	std::string StatusText() const;
	bool HidesWhenDone() const { return fHideWhenDone; }

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

private:
	void BuildViews();
	void Reload();
	void ReceiveBatch(BMessage* batch);
	bool Accepts(PanelEntry& entry);
	bool HandleKey(BMessage* key);

	void Activate(int32 index);
	void Open();
	void Cancel();
	void GoToParent();
	void PathEntered();
	bool MayChoose(const struct stat& st, bool isDirectory) const;
	void Choose(const entry_ref& ref);

	std::string fDirectory;
	uint32 fFlavors;
	BMessenger fTarget;
	std::unique_ptr<BMessage> fMessage;
	BRefFilter* fFilter;
	bool fHideWhenDone;

	DirectoryReader fReader;
	int32 fGeneration = 0;
	bool fNeedsReload = true;
	std::string fReselect;  // the entry to select once the folder is read: where we came from
	bool fClosing = false;  // the window is to quit for good, not just hide

	PathField* fPathField = nullptr;
	FileListView* fList = nullptr;
	BButton* fOpenButton = nullptr;
	PanelStatus* fStatus = nullptr;
};

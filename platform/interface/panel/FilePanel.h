// The open panel: a window of its own (with its own thread) that lists a folder, lets the user
// move through folders and choose an entry, and sends the choice to a target as a message with
// the field "refs". Entries are read and typed off the window's thread and appear in batches,
// so a large folder, or one that holds FIFOs and devices, never stalls the window.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "app/Messenger.h"
#include "storage/EntryRef.h"
#include "storage/StorageDefs.h"

#include "app/Forward.h"
#include "interface/Forward.h"
#include "interface/panel/Forward.h"

class PanelWindow;

enum file_panel_mode : uint32 {
	B_OPEN_PANEL = 0,
};

class BFilePanel {
public:
	// `target` NULL: choices go to the application. `directory` NULL: the panel starts in the
	// user's home folder. `nodeFlavors` says what may be chosen (0: files); with
	// B_DIRECTORY_NODE, Open on a folder chooses it. `message` (copied; NULL: B_REFS_RECEIVED)
	// is what is sent. `filter` is not owned and must outlive the panel or be replaced first.
	// One choice at a time is made, whatever `allowMultipleSelection` says. `modal` is accepted;
	// the panel never blocks other windows.
	explicit BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
		const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
		bool allowMultipleSelection = true, BMessage* message = nullptr, BRefFilter* filter = nullptr,
		bool modal = false, bool hideWhenDone = true);
	virtual ~BFilePanel();
	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;

	// Show does nothing while the panel is shown; shown again, it reads its folder afresh.
	void Show();
	void Hide();
	bool IsShowing() const;
	// The panel's window; it lives as long as the panel, unless the application quit it.
	BWindow* Window() const;

	void SetTarget(BMessenger target);
	BMessenger Messenger() const;
	void SetMessage(BMessage* message);
	void SetRefFilter(BRefFilter* filter);
	BRefFilter* RefFilter() const;
	void SetHideWhenDone(bool hideWhenDone);
	bool HidesWhenDone() const;
	file_panel_mode PanelMode() const { return fMode; }

	// The folder shown, kept while the panel is hidden.
	void SetPanelDirectory(const entry_ref* directory);
	void SetPanelDirectory(const char* path);
	void GetPanelDirectory(entry_ref* directory) const;

private:
	// The window is built when the panel is first used: a program that may never show its
	// panel does not pay for a window, its views and its fonts at start.
	PanelWindow* Made() const;

	file_panel_mode fMode;
	struct Recipe;
	mutable std::unique_ptr<Recipe> fRecipe;  // what the window is made from, until it is made
	mutable std::mutex fMaking;
	mutable PanelWindow* fWindow = nullptr;
};

// The application object: owns the picture list of one directory, the open panel and its
// filter, and the authoritative copy of the settings; points to the one viewer window without
// owning it.
//
// Threads: every handler runs in the main thread, which builds the object (loading the
// settings), runs its loop and destroys it (saving the settings). Pictures are read and decoded
// there, one per step, unless the decode ahead (DecodeAhead.h) has the entry ready.
#pragma once

#include "app/Application.h"
#include "app/Messenger.h"
#include "defs/SlideDefs.h"

#include "graphics/Forward.h"
#include "interface/panel/Forward.h"
#include "storage/Forward.h"

class DecodeAhead;
class DirImageFilter;
class Entry_ref_Kaedetlist;
class SlideWin;

class SlideApp : public BApplication {
public:
	SlideApp();
	// Saves the settings first, then frees the panel, the filter and the list.
	~SlideApp() override;

	void MessageReceived(BMessage* message) override;
	void ReadyToRun() override;
	void ArgvReceived(int32 argc, char** argv) override;
	void RefsReceived(BMessage* message) override;

	// Loads the directory that `path` is, or lies in; the list stays as it was otherwise.
	void SetToDirectory(const char* path);
	// Replaces the list by every entry of `directory`, in the directory's own order.
	void IndlaesDirectory(BDirectory directory);
	// B_OK when the entry was read and shown, B_ERROR for no entry, kBadImage when it does not
	// read as a picture.
	status_t ShowImageRef(entry_ref* ref);
	// Ownership of `bitmap` passes to the window; `name` is read during the call only.
	void CreateTheWindow(BBitmap* bitmap, const char* name);
	void CloseTheWindow();

	void LoadSettings();
	void SaveSettings();
	void PostSettings();

	const setting_struct& Settings() const { return fSettings; }
	Entry_ref_Kaedetlist* List() const { return fList; }
	BFilePanel* Panel() const { return fPanel; }
	// The viewer window, or NULL before the first picture. The pointer is kept after the window
	// has gone; lock it through ViewerMessenger() before touching it.
	SlideWin* ViewerWindow() const { return fWindow; }
	BMessenger ViewerMessenger() const { return fWindowMessenger; }
	int32 WindowCount() const { return fWindowCount; }
	DecodeAhead* Ahead() const { return fAhead; }

private:
	void ShowNext();
	void ShowPrev();
	void ShowFirst();
	void ShowLast();
	void ShowCurrent();
	void DeleteEntry();
	void ForwardKey(BMessage* message);
	void ShowPanel();
	// The empty-list rule: true (and the open panel shown) when there is nothing to step through.
	bool ListIsEmpty();
	// Locks the viewer window when it still lives; false once it has gone.
	bool LockViewer();
	void ReceiveSettingsReport(BMessage* message);
	void PanelCancelled();
	void Relaunched();
	// After a step showed a picture: the entries that follow in its direction are read ahead.
	enum class Travel { kForward, kBackward };
	void DecodeAheadFrom(Travel travel);

	SlideWin* fWindow;
	int32 fWindowCount;
	BFilePanel* fPanel;
	Entry_ref_Kaedetlist* fList;
	DirImageFilter* fFilter;
	setting_struct fSettings;
	// What the load at the start gave (the defaults when it failed).
	setting_struct fLoadedSettings;
	DecodeAhead* fAhead;
	size_t fShownBytes;  // pixels of the picture shown last

	// Reaches the window by its registry entry, never through a pointer that may dangle.
	BMessenger fWindowMessenger;
	// The load found no answer (neither a server nor readable files): the record may still be
	// stored, so it is only written over when the run changed something, and then only in the
	// keys the run changed if it can be read at the end.
	bool fHoldSave;
	bool fSettingsChanged;
};

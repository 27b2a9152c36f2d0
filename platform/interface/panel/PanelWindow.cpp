/*
 * Runs the open panel's window: it shows one folder and turns clicks and keys into a folder
 * change, a message to the target or a cancel. Reload starts fReader under a new generation
 * number; its entries come back in messages, which ReceiveBatch checks against that number,
 * filters and adds to the list. Buttons, rows and keys lead to Open, Activate, GoToParent,
 * PathEntered or Cancel, and from there to SetDirectory, Choose or HidePanel. All of this state is
 * guarded by the window's lock.
 */
#include "interface/panel/PanelWindow.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/InterfaceDefs.h"
#include "interface/panel/FileListView.h"
#include "interface/panel/PanelEntry.h"
#include "interface/panel/PathField.h"
#include "interface/panel/RefFilter.h"
#include "interface/ScrollView.h"
#include "storage/Entry.h"
#include "storage/Node.h"
#include "storage/StorageDefs.h"
#include "support/AppDefs.h"

namespace {

enum : uint32 {
	kPanelOpen = FourCC("gpPo"),
	kPanelCancel = FourCC("gpPc"),
	kPanelParent = FourCC("gpPp"),
};

// The panel's first frame, in screen coordinates; the user may move and resize it.
constexpr BRect kPanelFrame(120, 90, 639, 509);
constexpr float kMargin = 8;
constexpr float kButtonWidth = 90;
constexpr float kButtonHeight = 26;

// The canonical form of a folder's path, or empty when it is not a folder.
std::string CanonicalDirectory(const std::string& path)
{
	char resolved[PATH_MAX];
	struct stat st;
	// realpath removes links, "..", doubled and trailing slashes, so ParentOf and GoToParent can
	// work on the text alone. A path that does not exist fails here too.
	if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
		return std::string();
	return resolved;
}

// Expects a canonical path: "/home/docs" gives "/home", and "/home", whose only slash is at 0,
// gives "/". The root gives itself, which is how GoToParent knows to stop.
std::string ParentOf(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos || slash == 0)
		return "/";
	return path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& leaf)
{
	// The root already ends in a slash; without this case "/" and "etc" would give "//etc".
	return dir == "/" ? "/" + leaf : dir + "/" + leaf;
}

// The last part of a path, which is what fits beside the buttons.
std::string LastPart(const std::string& path)
{
	// Trailing slashes are skipped first: in "/home/docs/" end is 9 and slash is 5, so 4
	// characters from 6 on give "docs". A path of slashes alone is returned whole.
	size_t end = path.find_last_not_of('/');
	if (end == std::string::npos)
		return path;
	size_t slash = path.find_last_of('/', end);
	return path.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

constexpr rgb_color kPanelColor = {0xe0, 0xe0, 0xe0, 0xff};
constexpr rgb_color kStatusColor = {0xa0, 0x10, 0x10, 0xff};

}  // namespace

// One line of text beside the buttons: why the last typed path led nowhere.
class PanelStatus : public BView {
public:
	explicit PanelStatus(BRect frame)
		: BView(frame, "status", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW)
	{
		SetViewColor(kPanelColor);
	}
	void SetText(const std::string& text)
	{
		if (text == fText)
			return;
		fText = text;
		Invalidate();
	}
	const std::string& Text() const { return fText; }
	void Draw(BRect /*updateRect*/) override
	{
		BRect b = Bounds();
		SetHighColor(kPanelColor);
		FillRect(b);
		if (fText.empty())
			return;
		font_height h;
		GetFontHeight(&h);
		// Height is bottom minus top, so the view has one more pixel row than that. With top 0,
		// height 25, ascent 12 and descent 4 the baseline is (26 - 16) / 2 + 12 = 17.
		float baseline = std::floor(b.top + (b.Height() + 1 - (h.ascent + h.descent)) / 2 + h.ascent);
		SetHighColor(kStatusColor);
		DrawString(fText.c_str(), BPoint(b.left, baseline));
	}

private:
	std::string fText;
};

namespace {

}  // namespace

PanelWindow::PanelWindow(const std::string& startDirectory, uint32 nodeFlavors, BMessenger target,
	const BMessage* message, BRefFilter* filter, bool hideWhenDone)
	: BWindow(kPanelFrame, "Open", B_TITLED_WINDOW, 0),
	  fFlavors(nodeFlavors == 0 ? uint32(B_FILE_NODE) : nodeFlavors),
	  fTarget(target),
	  fFilter(filter),
	  fHideWhenDone(hideWhenDone),
	  fReader(this)
{
	SetMessage(message);
	BuildViews();
	SetSizeLimits(300, 100000, 200, 100000);
	fDirectory = CanonicalDirectory(startDirectory);
	// fDirectory must name a folder from here on, so a bad start folder falls back to the root.
	// Nothing is read until ShowPanel calls Reload.
	if (fDirectory.empty())
		fDirectory = "/";
	fPathField->SetText(fDirectory);
}

PanelWindow::~PanelWindow()
{
	// The reader was given this window, so it is stopped while the window's members still exist.
	fReader.Stop();
}

void PanelWindow::BuildViews()
{
	BRect b = Bounds();
	auto* background = new BView(b, "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	background->SetViewColor(kPanelColor);
	AddChild(background);

	// A BRect includes its last pixel, hence the - 1: the row runs from 8 to 33, which is 26
	// pixels.
	float rowBottom = kMargin + kButtonHeight - 1;
	auto* parent = new BButton(BRect(kMargin, kMargin, kMargin + kButtonWidth - 1, rowBottom),
		"parent", "Parent", new BMessage(kPanelParent));
	background->AddChild(parent);
	fPathField = new PathField(BRect(kMargin * 2 + kButtonWidth, kMargin, b.right - kMargin, rowBottom));
	background->AddChild(fPathField);

	float buttonsTop = b.bottom - kMargin - kButtonHeight + 1;
	float border = BScrollView::BorderSize(B_FANCY_BORDER);
	// This is the list's own frame. The scroll view puts its border and bar around the list, so
	// room for them is left here.
	BRect listFrame(kMargin + border, rowBottom + kMargin + 1 + border,
		b.right - kMargin - B_V_SCROLL_BAR_WIDTH, buttonsTop - kMargin - 1 - border);
	fList = new FileListView(listFrame);
	background->AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, false, true));

	BRect openFrame(b.right - kMargin - kButtonWidth + 1, buttonsTop, b.right - kMargin, b.bottom - kMargin);
	fOpenButton = new BButton(openFrame, "open", "Open", new BMessage(kPanelOpen),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	fOpenButton->MakeDefault(true);
	// Shifted left by a button and a margin, 98 pixels: Open starts at 422 in the first frame,
	// Cancel at 324.
	BRect cancelFrame = openFrame.OffsetByCopy(-(kButtonWidth + kMargin), 0);
	auto* cancel = new BButton(cancelFrame, "cancel", "Cancel", new BMessage(kPanelCancel),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	background->AddChild(cancel);
	background->AddChild(fOpenButton);
	fStatus = new PanelStatus(BRect(kMargin, buttonsTop, cancelFrame.left - kMargin, b.bottom - kMargin));
	background->AddChild(fStatus);
	// Comes after the list has joined the window, since a view needs a window to take the focus.
	fList->MakeFocus(true);
}

void PanelWindow::SetMessage(const BMessage* message)
{
	// fMessage is never null after the constructor's call; Choose and Cancel dereference it
	// without a test.
	fMessage = std::make_unique<BMessage>(message != nullptr ? *message : BMessage(B_REFS_RECEIVED));
}

void PanelWindow::SetFilter(BRefFilter* filter)
{
	fFilter = filter;
	// The rows on show were judged by the old filter, so the folder has to be read again.
	if (!IsHidden())
		Reload();
	else
		fNeedsReload = true;
}

void PanelWindow::ShowPanel()
{
	if (!IsHidden())
		return;
	Reload();
	Show();
}

void PanelWindow::HidePanel()
{
	if (!IsHidden())
		Hide();
	// What was read is stale by the next Show; stop reading it now.
	fReader.Stop();
	fNeedsReload = true;
}

bool PanelWindow::SetDirectory(const std::string& path)
{
	std::string canonical = CanonicalDirectory(path);
	// A failed move returns before anything changes: the folder, the path field, the status line
	// and the list all stay.
	if (canonical.empty())
		return false;
	fDirectory = canonical;
	fPathField->SetText(fDirectory);
	fStatus->SetText(std::string());
	if (IsHidden())
		fNeedsReload = true;
	else
		Reload();
	return true;
}

void PanelWindow::Reload()
{
	fNeedsReload = false;
	// Raised before the reader starts, so batches of the previous run that are still queued no
	// longer match. If they carry 4 and this run is 5, ReceiveBatch drops them.
	fGeneration++;
	fList->Clear();
	fReader.Start(fDirectory, fGeneration);
}

bool PanelWindow::Accepts(PanelEntry& entry)
{
	if (fFilter == nullptr)
		return true;
	// The filter judges the entry as itself: a link is not followed.
	BEntry asItself(&entry.ref, false);
	BNode node(&asItself);
	// The filter takes a pointer it may write through, so it gets a copy and the entry keeps its
	// own stat.
	struct stat st = entry.st;
	return fFilter->Filter(&entry.ref, &node, &st, entry.type.empty() ? nullptr : entry.type.c_str());
}

void PanelWindow::ReceiveBatch(BMessage* batch)
{
	int32 generation = -1;
	if (batch->FindInt32("generation", &generation) != B_OK || generation != fGeneration)
		return;
	struct stat dirStat = {};
	// The folder's device and inode go into every ref below; if the folder has vanished, the whole
	// batch is dropped.
	if (stat(fDirectory.c_str(), &dirStat) != 0)
		return;
	std::vector<PanelEntry> accepted;
	const char* name = nullptr;
	// The fields are parallel lists: index i of "name", "type", "stat" and "dir" describes one
	// entry, and the first missing name ends the batch.
	for (int32 i = 0; batch->FindString("name", i, &name) == B_OK; i++) {
		PanelEntry entry;
		entry.ref = entry_ref(dirStat.st_dev, dirStat.st_ino, name, fDirectory.c_str());
		batch->FindString("type", i, &entry.type);
		const void* data = nullptr;
		ssize_t size = 0;
		// The size is checked before the copy below. An entry that fails is left out, and the
		// others keep their index.
		if (batch->FindData("stat", B_RAW_TYPE, i, &data, &size) != B_OK || size != sizeof entry.st)
			continue;
		std::memcpy(&entry.st, data, sizeof entry.st);
		batch->FindBool("dir", i, &entry.isDirectory);
		if (Accepts(entry))
			accepted.push_back(std::move(entry));
	}
	fList->Add(std::move(accepted));
	bool done = false;
	// The entry to reselect may arrive in any batch, so the search waits for the last one. If the
	// filter left it out, IndexOf gives -1 and nothing is selected.
	if (batch->FindBool("done", &done) == B_OK && done && !fReselect.empty()) {
		fList->Select(fList->IndexOf(fReselect.c_str()));
		fReselect.clear();
	}
}

// `st` describes the entry itself and isDirectory where a link leads. With only B_FILE_NODE set, a
// link to a file may be chosen and a link to a folder may not; B_SYMLINK_NODE admits both.
// Whatever is neither folder nor link counts as a file.
bool PanelWindow::MayChoose(const struct stat& st, bool isDirectory) const
{
	if (S_ISDIR(st.st_mode))
		return fFlavors & B_DIRECTORY_NODE;
	if (S_ISLNK(st.st_mode))
		return (fFlavors & B_SYMLINK_NODE) || (fFlavors & (isDirectory ? B_DIRECTORY_NODE : B_FILE_NODE));
	return fFlavors & B_FILE_NODE;
}

void PanelWindow::Choose(const entry_ref& ref)
{
	// Works on a copy, so that "refs" does not pile up in fMessage from one choice to the next.
	BMessage message(*fMessage);
	message.AddRef("refs", &ref);
	BMessenger target = fTarget.IsValid() ? fTarget : be_app_messenger;
	target.SendMessage(&message);
	if (fHideWhenDone)
		HidePanel();
}

void PanelWindow::Activate(int32 index)
{
	const PanelEntry* entry = fList->EntryAt(index);
	if (entry == nullptr)
		return;
	// A folder, or a link to one, is entered here even when folders may be chosen; only Open sends
	// it. That is why false is passed to MayChoose below.
	if (entry->isDirectory) {
		// Join makes a string of its own, which matters because SetDirectory may clear the list
		// that `entry` points into.
		SetDirectory(Join(fDirectory, entry->ref.name));
		return;
	}
	if (MayChoose(entry->st, false))
		Choose(entry->ref);
}

void PanelWindow::Open()
{
	const PanelEntry* entry = fList->EntryAt(fList->Selection());
	if (entry == nullptr) {
		// Nothing selected: the folder shown is the choice, when folders may be chosen.
		entry_ref here;
		if ((fFlavors & B_DIRECTORY_NODE) && BEntry(fDirectory.c_str()).GetRef(&here) == B_OK)
			Choose(here);
		return;
	}
	// The order decides what Open does with a folder: it is sent if the flavors allow it, and
	// entered only if they do not.
	if (MayChoose(entry->st, entry->isDirectory))
		Choose(entry_ref(entry->ref));
	else if (entry->isDirectory)
		SetDirectory(Join(fDirectory, entry->ref.name));
}

void PanelWindow::Cancel()
{
	// Read before HidePanel changes it. A second Cancel finds the window hidden and sends nothing,
	// so the target hears of it once.
	bool wasShown = !IsHidden();
	HidePanel();
	// The target learns that the panel went without a choice (B_CANCEL, "old_what" the
	// message a choice would have sent), so that a program with no other window can end.
	if (!wasShown)
		return;
	BMessage cancelled(B_CANCEL);
	cancelled.AddInt32("old_what", int32(fMessage->what));
	BMessenger target = fTarget.IsValid() ? fTarget : be_app_messenger;
	(void)target.SendMessage(&cancelled);
}

void PanelWindow::GoToParent()
{
	std::string parent = ParentOf(fDirectory);
	if (parent == fDirectory)
		return;
	// Taken before SetDirectory replaces fDirectory: leaving "/home/docs" keeps "docs", the row to
	// select in "/home".
	std::string from = fDirectory.substr(fDirectory.find_last_of('/') + 1);
	if (SetDirectory(parent))
		fReselect = from;
}

void PanelWindow::PathEntered()
{
	std::string text = fPathField->Text();
	if (text.empty())
		return;
	if (text[0] == '~') {
		const char* home = getenv("HOME");
		// With HOME set to "/home", "~/docs" becomes "/home/docs". Without an absolute HOME the
		// text stays as typed and is joined to the current folder below.
		if (home != nullptr && home[0] == '/')
			text = home + text.substr(1);
	}
	if (text[0] != '/')
		text = Join(fDirectory, text);
	// A typed folder is entered, never chosen, whatever the flavors say.
	if (SetDirectory(text))
		return;
	BEntry entry(text.c_str(), false);
	struct stat st;
	entry_ref ref;
	if (entry.InitCheck() != B_OK || entry.GetStat(&st) != B_OK || entry.GetRef(&ref) != B_OK) {
		// The panel stays open, and says why nothing happened.
		fStatus->SetText("No such folder or file: " + LastPart(text));
		return;
	}
	// `st` is the link's own when a link was typed. False is right for it, since a link to a
	// folder would already have been entered above.
	if (MayChoose(st, false)) {
		fStatus->SetText(std::string());
		Choose(ref);
	} else
		fStatus->SetText("This cannot be opened here: " + LastPart(text));
}

bool PanelWindow::HandleKey(BMessage* key)
{
	const char* bytes = nullptr;
	// Only single-byte keys are handled. Returning false lets DispatchMessage pass the key on to
	// the focused view.
	if (key->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
		return false;
	switch (bytes[0]) {
		case B_ESCAPE:
			Cancel();
			return true;
		// Enter goes by the focus first: a typed path, then the selected row, which is activated,
		// so a folder is entered and not sent. Only without a selection does it act as the Open
		// button.
		case B_ENTER:
			if (fPathField->IsFocus())
				PathEntered();
			else if (fList->Selection() >= 0)
				Activate(fList->Selection());
			else
				Open();
			return true;
		case B_TAB:
			if (fPathField->IsFocus())
				fList->MakeFocus(true);
			else
				fPathField->MakeFocus(true);
			return true;
		default:
			return false;
	}
}

void PanelWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this && !fClosing) {
		// The close box cancels the panel; it lives as long as its BFilePanel.
		Cancel();
		return;
	}
	// Keys are tried here before any view sees them, so Escape, Enter and Tab work wherever the
	// focus is.
	if (message->what == B_KEY_DOWN && HandleKey(message))
		return;
	BWindow::DispatchMessage(message, handler);
}

// Once fClosing is set, DispatchMessage hands a later quit request to BWindow instead of turning
// it into a cancel.
bool PanelWindow::QuitRequested()
{
	// Asked by the application's quit (or the panel's end), never by the close box.
	fClosing = true;
	return true;
}

void PanelWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kPanelEntries: ReceiveBatch(message); break;
		case kPanelActivate: {
			int32 index = -1;
			if (message->FindInt32("index", &index) == B_OK)
				Activate(index);
			break;
		}
		// Nothing to do: Open and HandleKey ask the list for its selection when they need it.
		case kPanelSelectionChanged: break;
		case kPanelOpen: Open(); break;
		case kPanelCancel: Cancel(); break;
		case kPanelParent: GoToParent(); break;
		default: BWindow::MessageReceived(message);
	}
}

std::string PanelWindow::StatusText() const
{
	return fStatus->Text();
}

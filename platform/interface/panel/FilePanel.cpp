/*
 * Forwards calls on the panel to its window, which is built on first use. The constructor only
 * stores its arguments in a Recipe; Made turns that into a PanelWindow, and WithWindow locks the
 * window around the call. Once the window can no longer be locked, setters do nothing and getters
 * return the value their local variable started with.
 */
#include "interface/panel/FilePanel.h"

#include "app/Message.h"
#include "interface/panel/PanelWindow.h"
#include "storage/FindDirectory.h"
#include "storage/Path.h"

namespace {

// Where a panel without a start folder opens: the user's home folder, else the root.
std::string DefaultDirectory()
{
	BPath home;
	if (find_directory(B_USER_DIRECTORY, &home) == B_OK && home.Path() != nullptr)
		return home.Path();
	return "/";
}

// Runs `call` with the panel's window locked; nothing when the window is gone (the
// application's quit may have closed it).
template <typename Call>
void WithWindow(PanelWindow* window, Call call)
{
	if (!BLooper::LockLooper(window))
		return;
	call(window);
	window->Unlock();
}

}  // namespace

struct BFilePanel::Recipe {
	std::string start;
	uint32 nodeFlavors;
	BMessenger target;
	std::unique_ptr<BMessage> message;
	BRefFilter* filter;
	bool hideWhenDone;
};

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
	uint32 nodeFlavors, bool /*allowMultipleSelection*/, BMessage* message, BRefFilter* filter,
	bool /*modal*/, bool hideWhenDone)
	: fMode(mode)
{
	// The folder is reduced to a path and the message is cloned here, because the window may be
	// built long after the caller's own objects are gone.
	fRecipe.reset(new Recipe{directory != nullptr ? directory->Path() : DefaultDirectory(),
		nodeFlavors, target != nullptr ? *target : BMessenger(),
		std::unique_ptr<BMessage>(message != nullptr ? new BMessage(*message) : nullptr), filter,
		hideWhenDone});
}

PanelWindow* BFilePanel::Made() const
{
	// Two threads may make their first call at once; the lock lets one build the window and the
	// other find it.
	std::lock_guard<std::mutex> hold(fMaking);
	if (fWindow == nullptr && fRecipe) {
		fWindow = new PanelWindow(fRecipe->start, fRecipe->nodeFlavors, fRecipe->target,
			fRecipe->message.get(), fRecipe->filter, fRecipe->hideWhenDone);
		// The recipe is used once. fWindow stays set after the application has quit the window, so
		// no second window is ever made.
		fRecipe.reset();
	}
	return fWindow;
}

BFilePanel::~BFilePanel()
{
	// Tests fWindow instead of calling Made, so a panel that was never used does not build a
	// window only to close it.
	if (fWindow == nullptr || !BLooper::LockLooper(fWindow))
		return;
	fWindow->QuitRequested();  // marks it as closing for good
	// Quit needs the lock taken above and ends the window, so no Unlock follows.
	fWindow->Quit();
}

void BFilePanel::Show()
{
	WithWindow(Made(), [](PanelWindow* w) { w->ShowPanel(); });
}

void BFilePanel::Hide()
{
	WithWindow(Made(), [](PanelWindow* w) { w->HidePanel(); });
}

bool BFilePanel::IsShowing() const
{
	bool showing = false;
	WithWindow(Made(), [&](PanelWindow* w) { showing = !w->IsHidden(); });
	return showing;
}

BWindow* BFilePanel::Window() const
{
	return Made();
}

void BFilePanel::SetTarget(BMessenger target)
{
	WithWindow(Made(), [&](PanelWindow* w) { w->SetTarget(target); });
}

BMessenger BFilePanel::Messenger() const
{
	BMessenger target;
	WithWindow(Made(), [&](PanelWindow* w) { target = w->Target(); });
	return target;
}

void BFilePanel::SetMessage(BMessage* message)
{
	WithWindow(Made(), [&](PanelWindow* w) { w->SetMessage(message); });
}

void BFilePanel::SetRefFilter(BRefFilter* filter)
{
	WithWindow(Made(), [&](PanelWindow* w) { w->SetFilter(filter); });
}

BRefFilter* BFilePanel::RefFilter() const
{
	BRefFilter* filter = nullptr;
	WithWindow(Made(), [&](PanelWindow* w) { filter = w->Filter(); });
	return filter;
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
	WithWindow(Made(), [&](PanelWindow* w) { w->SetHideWhenDone(hideWhenDone); });
}

bool BFilePanel::HidesWhenDone() const
{
	bool hides = true;
	WithWindow(Made(), [&](PanelWindow* w) { hides = w->HidesWhenDone(); });
	return hides;
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
	if (directory != nullptr)
		SetPanelDirectory(directory->Path().c_str());
}

void BFilePanel::SetPanelDirectory(const char* path)
{
	if (path == nullptr)
		return;
	WithWindow(Made(), [&](PanelWindow* w) { w->SetDirectory(path); });
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
	if (directory == nullptr)
		return;
	// With the window gone, the caller's ref is left as it was.
	WithWindow(Made(), [&](PanelWindow* w) { get_ref_for_path(w->Directory().c_str(), directory); });
}

/*
 * Keeps a single about window: show_about_box first tries to activate the one remembered in a
 * messenger, and opens a new one with texts from the application's resources only when that target
 * can no longer be locked. The window holds one view, which paints the texts and carries the OK
 * button as its child. Button and keys both end in a B_QUIT_REQUESTED posted to the window, so
 * there is one way of closing.
 */
#include "interface/AboutBox.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/InterfaceDefs.h"
#include "interface/Screen.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "support/AppDefs.h"
#include "support/Resources.h"

namespace {

constexpr uint32 kAboutClose = FourCC("gpAc");
constexpr float kAboutWidth = 300;
constexpr float kAboutHeight = 150;
constexpr rgb_color kBackColor = {0xe8, 0xe8, 0xe8, 0xff};
constexpr rgb_color kTextColor = {0x10, 0x10, 0x10, 0xff};

class AboutTextView : public BView {
public:
	AboutTextView(BRect frame, std::string name, std::string version, std::string info)
		: BView(frame, "text", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fName(std::move(name)),
		  fVersion(std::move(version)), fInfo(std::move(info))
	{
		SetViewColor(kBackColor);
	}

	void Draw(BRect /*updateRect*/) override
	{
		SetHighColor(kBackColor);
		FillRect(Bounds());
		SetHighColor(kTextColor);
		BFont font;
		GetFont(&font);
		// The view's font is kept so that it can be set back after the heading; otherwise the next
		// Draw would start from the enlarged font and enlarge it again.
		BFont large(font);
		large.SetSize(font.Size() * 1.5f);
		SetFont(&large);
		font_height h;
		GetFontHeight(&h);
		// DrawString takes a baseline, so y gains the ascent before a line and the descent after
		// it. With ascent 18 and descent 5 the name sits at 32 and the next line's top is at 43.
		float y = 14 + h.ascent;
		DrawString(fName.c_str(), BPoint(16, y));
		y += h.descent + 6;
		SetFont(&font);
		GetFontHeight(&h);
		for (const std::string* line : {&fVersion, &fInfo}) {
			if (line->empty())
				continue;
			y += h.ascent;
			DrawString(line->c_str(), BPoint(16, y));
			y += h.descent + h.leading + 4;
		}
	}

private:
	std::string fName, fVersion, fInfo;
};

class AboutWindow : public BWindow {
public:
	AboutWindow(BRect frame, const std::string& name, std::string version, std::string info)
		: BWindow(frame, ("About " + name).c_str(), B_TITLED_WINDOW, B_NOT_RESIZABLE)
	{
		BRect b = Bounds();
		AddChild(new AboutTextView(b, name, std::move(version), std::move(info)));
		BRect okFrame(b.right - 90, b.bottom - 36, b.right - 12, b.bottom - 12);
		auto* ok = new BButton(okFrame, "ok", "OK", new BMessage(kAboutClose));
		ok->MakeDefault(true);
		// The text view is the only child so far, so ChildAt(0) is that view. The button goes
		// inside it because the view fills the whole window.
		ChildAt(0)->AddChild(ok);
	}

	// Keys are caught before they are handed to a view, so Enter and Escape work whichever view
	// has the focus.
	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		const char* bytes = nullptr;
		if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK
			&& bytes != nullptr && (std::strcmp(bytes, "\n") == 0 || std::strcmp(bytes, "\x1b") == 0)) {
			PostMessage(B_QUIT_REQUESTED);
			return;
		}
		BWindow::DispatchMessage(message, handler);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAboutClose)
			PostMessage(B_QUIT_REQUESTED);
		else
			BWindow::MessageReceived(message);
	}
};

// The about box that is open, so that asking again brings it forward instead of a second one.
std::mutex sAboutLock;
// Used only under sAboutLock. A messenger, because the window is deleted when it quits and a plain
// pointer would then dangle.
BMessenger sAboutWindow;

}  // namespace

std::string about_box_name(const char* signature)
{
	if (signature == nullptr || signature[0] == '\0')
		return "Application";
	// "application/x-vnd.Foo-" has nothing after its last separator, so the whole subtype
	// "x-vnd.Foo-" is returned instead of an empty name.
	const char* subtype = std::strchr(signature, '/');
	std::string rest = subtype != nullptr ? subtype + 1 : signature;
	size_t cut = rest.find_last_of(".-");
	std::string name = cut == std::string::npos ? rest : rest.substr(cut + 1);
	return name.empty() ? rest : name;
}

std::string about_box_version(const app_resource_table* resources)
{
	if (resources == nullptr)
		return std::string();
	char text[64];
	std::snprintf(text, sizeof text, "Version %u.%u.%u", unsigned(resources->version.major),
		unsigned(resources->version.middle), unsigned(resources->version.minor));
	return text;
}

void show_about_box()
{
	// Held to the end, so that two threads cannot both find no window and open one each.
	std::lock_guard<std::mutex> hold(sAboutLock);
	if (sAboutWindow.IsValid()) {
		BLooper* looper = nullptr;
		// A successful lock keeps the window alive until the Unlock below; a failed one means it
		// has gone, and a new one is made.
		if (sAboutWindow.LockTarget()) {
			sAboutWindow.Target(&looper);
			if (auto* window = dynamic_cast<BWindow*>(looper))
				window->Activate(true);
			if (looper != nullptr)
				looper->Unlock();
			return;
		}
	}
	const app_resource_table* resources = current_app_resources();
	const char* signature = resources != nullptr ? resources->signature
						  : be_app != nullptr ? be_app->Signature() : nullptr;
	std::string info = resources != nullptr && resources->version.short_info != nullptr
		? resources->version.short_info : "";

	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	// Centred across, a third of the way down, on whole pixels: on a screen with bottom edge 1079,
	// (1079 - 150) / 3 gives 309.
	float left = std::floor((screen.Width() - kAboutWidth) / 2);
	float top = std::floor((screen.Height() - kAboutHeight) / 3);
	BRect frame(left, top, left + kAboutWidth - 1, top + kAboutHeight - 1);
	auto* window = new AboutWindow(frame, about_box_name(signature), about_box_version(resources), info);
	// Taken before Show, after which the window's own thread may close and delete it.
	sAboutWindow = BMessenger(window);
	window->Show();
}

// A tiny program for the real-screen test: it opens one window through the kit, titled and
// sized by its arguments, says "ready" once the window has drawn, and prints one line per key
// that reaches the window: "key" and the key's bytes in hex.
#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/Message.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "support/AppDefs.h"

namespace {

class ReadyView : public BView {
public:
	explicit ReadyView(BRect frame) : BView(frame, "ready", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
	void Draw(BRect update) override
	{
		SetHighColor(40, 90, 160);
		FillRect(update);
		if (!fSaid) {
			fSaid = true;
			printf("ready\n");
			fflush(stdout);
		}
	}

private:
	bool fSaid = false;
};

class LoggingWindow : public BWindow {
public:
	LoggingWindow(const char* title, float width, float height)
		: BWindow(BRect(40, 40, 40 + width, 40 + height), title, B_DOCUMENT_WINDOW, 0)
	{
		AddChild(new ReadyView(Bounds()));
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_KEY_DOWN) {
			const char* bytes = "";
			message->FindString("bytes", &bytes);
			printf("key");
			for (const char* b = bytes; *b != '\0'; b++)
				printf(" %02x", unsigned(static_cast<unsigned char>(*b)));
			printf("\n");
			fflush(stdout);
		}
		BWindow::MessageReceived(message);
	}
	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
};

}  // namespace

int main(int argc, char** argv)
{
	const char* title = argc > 1 ? argv[1] : "key logger";
	float width = argc > 2 ? float(atof(argv[2])) : 399;
	float height = argc > 3 ? float(atof(argv[3])) : 299;
	BApplication app("application/x-vnd.glimmerpix-key-logger");
	auto* window = new LoggingWindow(title, width, height);
	window->Show();
	app.Run();
	return 0;
}

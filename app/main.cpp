#include "SlideApp.h"

int main()
{
	SlideApp* app = new SlideApp();
	app->Run();
	delete app;  // saves the settings
	return 0;
}

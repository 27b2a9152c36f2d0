#include "app/SlideApp.h"
#include "resources/AppResources.h"
#include "support/Resources.h"

int main()
{
	// The resources say who the program is: the roster hands a second start to the first.
	set_app_resources(glimmerpix_resources());
	SlideApp* app = new SlideApp();
	app->Run();
	delete app;  // saves the settings
	return 0;
}

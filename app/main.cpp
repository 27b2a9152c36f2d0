#include "app/SlideApp.h"
#include "resources/AppResources.h"
#include "support/Resources.h"
#include "translation/HelperDecoding.h"

int main()
{
	// The resources say who the program is: the roster hands a second start to the first.
	set_app_resources(glimmerpix_resources());
	SlideApp* app = new SlideApp();
	// The decoder helpers load their decoders while the first picture is being found.
	helper_decoding::Prepare();
	app->Run();
	delete app;  // saves the settings
	return 0;
}

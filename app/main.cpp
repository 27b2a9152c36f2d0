#include <cstdio>
#include <cstring>

#include "app/SlideApp.h"
#include "resources/AppResources.h"
#include "support/Resources.h"

namespace {

// --help and --version answer on standard output and end the program before anything starts;
// every other argument is a path (or, after --refs, an entry).
bool AnsweredOption(int argc, char** argv)
{
	if (argc != 2)
		return false;
	const app_resource_table* resources = glimmerpix_resources();
	if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
		printf("usage: glimmerpix [PATH]\n"
			   "       glimmerpix --refs ENTRY...\n"
			   "Shows the pictures of the folder PATH is, or lies in; without a path, the open\n"
			   "panel. --refs: the entries as a file manager hands them over (that very picture\n"
			   "is shown). See glimmerpix(1).\n");
		return true;
	}
	if (strcmp(argv[1], "--version") == 0) {
		printf("glimmerpix %u.%u.%u\n", unsigned(resources->version.major),
			unsigned(resources->version.middle), unsigned(resources->version.minor));
		return true;
	}
	return false;
}

}  // namespace

int main(int argc, char** argv)
{
	if (AnsweredOption(argc, argv))
		return 0;
	// The resources say who the program is: the roster hands a second start to the first.
	set_app_resources(glimmerpix_resources());
	SlideApp* app = new SlideApp();
	app->Run();
	delete app;  // saves the settings
	return 0;
}

// A second start of a single-launch program, for the single-launch test: it either hands its
// arguments over and ends with 0 (from inside gp_application_started), or finds itself the
// only instance and ends with 3.
#include "AppListener.h"
#include "Application.h"
#include "Resources.h"

namespace {

const char* const kSignature = "application/x-gp-listener-test";
const app_resource_table kResources = {kSignature, "application/x-vnd.Be-elfexecutable", B_SINGLE_LAUNCH,
	nullptr, {0, 0, 1, 0, 0, "", ""}, nullptr, nullptr};

}  // namespace

extern "C" const app_resource_table* gp_app_resources()
{
	return &kResources;
}

int main(int argc, char** argv)
{
	BApplication::SetLaunchArguments(argc, argv);
	BApplication app(kSignature);
	gp_application_started(&app, kSignature);
	gp_application_ended();
	return 3;
}

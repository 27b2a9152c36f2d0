// A second start of a single-launch program, for the single-launch test: its application
// object either hands the arguments over and ends the process with 0 (the constructor does, as
// in every program that carries resources), or finds itself the only instance and ends with 3.
#include "Roster.h"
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
	// Naming the roster links it, and with it the application's start-up hooks.
	return be_roster != nullptr ? 3 : 4;
}

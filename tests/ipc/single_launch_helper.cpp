// A second start of a single-launch program, for the single-launch test: its application
// object either hands the arguments over and ends the process with 0 (the constructor does, as
// in every program that carries resources), or finds itself the only instance and ends with 3.
#include "app/Application.h"
#include "app/Roster.h"
#include "support/Resources.h"

namespace {

const char* const kSignature = "application/x-gp-listener-test";
const app_resource_table kResources = {kSignature, "application/x-vnd.Be-elfexecutable", B_SINGLE_LAUNCH,
	nullptr, {0, 0, 1, 0, 0, "", ""}, nullptr, nullptr};

}  // namespace

int main(int argc, char** argv)
{
	set_app_resources(&kResources);
	BApplication::SetLaunchArguments(argc, argv);
	BApplication app(kSignature);
	return be_roster != nullptr ? 3 : 4;
}

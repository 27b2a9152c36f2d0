// The resources of the glimmerpix executable, read by the kit at start-up: who the application
// is, that it runs once, what it opens, its version and its two icons.
#include "resources/AppResources.h"

#include "support/Resources.h"

namespace {

#include "icons/large_icon.inc"
#include "icons/mini_icon.inc"

constexpr uint32 kVarietyGamma = 3;

// "image" stands for every image type; folders open as the picture list of their own.
constexpr const char* kFileTypes[] = {"image", "application/x-vnd.Be-directory", nullptr};

constexpr app_resource_table kResources = {
	"application/x.vnd.QEL-Glimmerpix",
	"application/x-vnd.Be-elfexecutable",
	B_SINGLE_LAUNCH,
	kFileTypes,
	{0, 0, 1, kVarietyGamma, 5, "Image browser",
		"If you fell like viewing pictures in a folder, then you could use Glimmerpix."},
	kLargeIcon,
	kMiniIcon,
};

}  // namespace

const app_resource_table* glimmerpix_resources()
{
	return &kResources;
}

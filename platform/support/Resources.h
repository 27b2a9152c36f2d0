// The application resources that the kit reads from the executable: signature, type, launch
// flags, file types, version and icons. The program's resources/ folder defines the table;
// the kit finds it through a weak symbol, so a test program without resources still links
// (gp_app_resources is then null).
#pragma once

#include "SupportDefs.h"

struct app_version_info {
	uint32 major, middle, minor, variety, internal;
	const char* short_info;
	const char* long_info;
};

// Launch flags.
constexpr uint32 B_SINGLE_LAUNCH = 0x0;
constexpr uint32 B_MULTIPLE_LAUNCH = 0x1;
constexpr uint32 B_EXCLUSIVE_LAUNCH = 0x2;

struct app_resource_table {
	const char* signature;           // "BEOS:APP_SIG"
	const char* type;                // "BEOS:TYPE"
	uint32 flags;                    // "BEOS:APP_FLAGS"
	const char* const* file_types;   // "BEOS:FILE_TYPES": null-terminated list of MIME types
	app_version_info version;        // "BEOS:APP_VERSION" (the system version entry is all zero)
	const uint8* large_icon;         // "BEOS:L:STD_ICON": 32 x 32, one colour-map index a pixel
	const uint8* mini_icon;          // "BEOS:M:STD_ICON": 16 x 16
};

extern "C" const app_resource_table* gp_app_resources() __attribute__((weak));

// The resource table of this executable, or null when it has none.
inline const app_resource_table* current_app_resources()
{
	return gp_app_resources ? gp_app_resources() : nullptr;
}

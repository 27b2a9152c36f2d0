// The application resources that the kit reads from the executable: signature, type, launch
// flags, file types, version and icons. The program's resources/ folder defines the table;
// the program registers it with set_app_resources before it makes its application object. A
// program that registers none (a test, a tool) has no resources.
#pragma once

#include "support/SupportDefs.h"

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

// Makes `table` this executable's resources; it must outlive the program (a constant table).
// Called from main before the application object is made; null unregisters.
void set_app_resources(const app_resource_table* table);

// The resource table of this executable, or null when it has none. Any thread.
const app_resource_table* current_app_resources();

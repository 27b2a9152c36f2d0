// The glimmerpix executable's resources: who the application is, that it runs once, what it
// opens, its version and its two icons. main registers them with the kit (set_app_resources).
#pragma once

#include "support/Forward.h"

// The constant table; lives as long as the program.
const app_resource_table* glimmerpix_resources();

// Bare declarations of the support kit's classes, for headers that only pass them around.
#pragma once

class BDataIO;
class BMallocIO;
class BMemoryIO;
struct app_resource_table;
struct app_version_info;

// Bare declarations of the storage kit's classes, for headers that only pass them around.
#pragma once

struct entry_ref;
class BDirectory;
class BEntry;
class BFile;
class BMimeType;
class BNode;
class BPath;
class BStatable;

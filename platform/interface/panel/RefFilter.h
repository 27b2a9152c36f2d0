// Decides which entries an open panel lists. The panel asks it about every entry of the folder
// it shows, in the panel window's thread.
#pragma once

#include <sys/stat.h>

#include "storage/EntryRef.h"

#include "storage/Forward.h"

class BRefFilter {
public:
	virtual ~BRefFilter() = default;

	// True to list the entry. `node` is the entry itself (a link is not followed), `st` its
	// stat as the link itself, `mimeType` its type as the storage kit finds it, or NULL when it
	// has none. Nothing of it lives beyond the call.
	virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) = 0;
};

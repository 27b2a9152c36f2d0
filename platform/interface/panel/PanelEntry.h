// One entry of the folder an open panel shows, as its reader found it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "storage/EntryRef.h"

struct PanelEntry {
	entry_ref ref;
	std::string type;          // MIME type; empty when none was found
	struct stat st = {};       // the entry itself: a link is described as the link
	bool isDirectory = false;  // a folder, or a link that leads to one

	// Folders first, then names without regard to case, then byte order.
	static bool Before(const PanelEntry& a, const PanelEntry& b);
};

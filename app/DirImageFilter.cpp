/*
 * Lets folders through by a node lookup, other entries by MIME type prefix.
 */
#include "app/DirImageFilter.h"

#include <cstring>

#include "storage/Entry.h"

namespace {
const char kImageTypePrefix[] = "image/";
}

bool DirImageFilter::Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType)
{
	BEntry entry(ref, false);
	if (entry.IsDirectory())
		return true;
	// sizeof counts the terminating NUL, so 7 - 1 compares six characters.
	return mimeType != NULL
		&& strncmp(mimeType, kImageTypePrefix, sizeof(kImageTypePrefix) - 1) == 0;
}

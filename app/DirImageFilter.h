// The open panel's filter: folders and pictures only.
#pragma once

#include "interface/panel/RefFilter.h"

class DirImageFilter : public BRefFilter {
public:
	// True for a folder (a link is judged as itself, not by its target) and for an entry whose
	// type begins with "image/", case-sensitive.
	bool Filter(const entry_ref* ref, BNode* node, struct stat* st, const char* mimeType) override;
};

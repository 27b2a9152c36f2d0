// An absolute path in text. Relative paths are taken from the current directory; ".", ".." and
// repeated slashes are folded away by the text alone. With normalize, links in the folders
// above the leaf are resolved as well, which needs those folders to exist.
#pragma once

#include <string>

#include "storage/EntryRef.h"
#include "storage/Forward.h"
#include "support/SupportDefs.h"

class BPath {
public:
	BPath() = default;
	BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	explicit BPath(const BEntry* entry);
	explicit BPath(const entry_ref* ref);

	// `leaf` must be relative; it is appended after a slash.
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	status_t Append(const char* leaf, bool normalize = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	// NULL when not initialised.
	const char* Path() const;
	// The text after the last slash, valid while this BPath lives and is not changed; empty for
	// the root, NULL when not initialised.
	const char* Leaf() const;
	// The path without its leaf; B_ENTRY_NOT_FOUND for the root. `parent` may be this object.
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	status_t fStatus = B_NO_INIT;
	std::string fPath;
};

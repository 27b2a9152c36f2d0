/*
 * Keeps an absolute path as text together with a status. The SetTo overloads begin by clearing the
 * object, so a failure leaves it unset; text goes through make_absolute and normalize_lexically,
 * whereas an entry's full path is taken as it is. The accessors rely on a valid path beginning
 * with a slash.
 */
#include "storage/Path.h"

#include "storage/Entry.h"
#include "storage/PathResolve.h"

using namespace storage_internal;

BPath::BPath(const char* path, const char* leaf, bool normalize)
{
	SetTo(path, leaf, normalize);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	// An absolute leaf is refused, since joining it would quietly place it below `path`.
	if (leaf != nullptr && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;
	std::string absolute;
	status_t status = make_absolute(path, &absolute);
	if (status != B_OK)
		return fStatus = status;
	if (leaf != nullptr && leaf[0] != '\0')
		absolute += std::string("/") + leaf;
	// Links are resolved before the text is folded. In "/a/link/../b" the ".." means the parent of
	// the link's target; folding first would give "/a/b".
	if (normalize) {
		std::string directory, name;
		if ((status = resolve_parent(absolute.c_str(), &directory, &name)) != B_OK)
			return fStatus = status;
		absolute = join_path(directory, name);
	}
	fPath = normalize_lexically(absolute);
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	if (entry->InitCheck() != B_OK)
		return fStatus = entry->InitCheck();
	fPath = entry->FullPath();
	return fStatus = B_OK;
}

status_t BPath::SetTo(const entry_ref* ref)
{
	BEntry entry(ref);
	return SetTo(&entry);
}

status_t BPath::Append(const char* leaf, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	// SetTo clears fPath before reading its argument, so it must be given a copy. If the append
	// fails, the earlier path is lost.
	std::string current = fPath;
	return SetTo(current.c_str(), leaf, normalize);
}

void BPath::Unset()
{
	fStatus = B_NO_INIT;
	fPath.clear();
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// For "/a/b" the last slash is at 2 and the leaf starts at 3; for the root it starts at the
	// terminator and is empty.
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	// Computed before `parent` is written, as the two may be one object. "/usr" has its slash at 0
	// and needs "/" spelled out, because the substring would be empty.
	std::string above = slash == 0 ? "/" : fPath.substr(0, slash);
	parent->fPath = std::move(above);
	parent->fStatus = B_OK;
	return B_OK;
}

bool BPath::operator==(const BPath& other) const
{
	// Two unset paths are equal whatever their statuses; an unset one differs from any valid path.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

/*
 * Owns one descriptor and the status that goes with it. The SetTo overloads lead to OpenPath,
 * which releases the old node, opens a path handle and passes it to Adopt. Adopt keeps the pair
 * consistent: a status of B_OK goes with a held descriptor, anything else with none. Derived
 * classes can hand it descriptors opened in other ways.
 */
#include "storage/Node.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "storage/Entry.h"

BNode::BNode(const char* path)
{
	SetTo(path);
}

BNode::BNode(const BEntry* entry)
{
	SetTo(entry);
}

BNode::BNode(const entry_ref* ref)
{
	SetTo(ref);
}

BNode::~BNode()
{
	if (fFd >= 0)
		close(fFd);
}

status_t BNode::OpenPath(const char* path, bool follow)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	// With O_PATH, O_NOFOLLOW does not fail on a link but yields a handle to the link itself.
	int fd = open(path, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
	if (fd < 0)
		return fStatus = status_from_errno(errno);
	return Adopt(fd, B_OK);
}

status_t BNode::SetTo(const char* path)
{
	return OpenPath(path, true);
}

status_t BNode::SetTo(const BEntry* entry)
{
	if (entry == nullptr || entry->InitCheck() != B_OK) {
		Unset();
		return fStatus = entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
	}
	return OpenPath(entry->FullPath().c_str(), false);
}

status_t BNode::SetTo(const entry_ref* ref)
{
	// The entry is asked to traverse links, because the overload it is passed to opens without
	// following.
	BEntry entry(ref, true);
	return SetTo(&entry);
}

void BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fStatus = B_NO_INIT;
}

status_t BNode::Adopt(int fd, status_t status)
{
	// The comparison keeps a descriptor that is already held from being closed when it is adopted
	// again.
	if (fFd >= 0 && fFd != fd)
		close(fFd);
	fFd = -1;
	if (status != B_OK) {
		if (fd >= 0)
			close(fd);
		return fStatus = status;
	}
	fFd = fd;
	return fStatus = B_OK;
}

status_t BNode::GetStat(struct stat* st) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (fstat(fFd, st) != 0)
		return status_from_errno(errno);
	return B_OK;
}

// A node of the file system held open by a descriptor, so that its stat stays the node's even
// when its name moves. A path or a ref is followed to its target; an entry is taken as it is
// (an un-traversed link gives the link's own node). The descriptor is a path handle: it reads
// nothing and never blocks, whatever the node is.
#pragma once

#include "storage/EntryRef.h"
#include "storage/Forward.h"
#include "storage/Statable.h"

class BNode : public BStatable {
public:
	BNode() = default;
	explicit BNode(const char* path);
	explicit BNode(const BEntry* entry);
	explicit BNode(const entry_ref* ref);
	~BNode() override;
	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

	status_t SetTo(const char* path);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	virtual void Unset();
	status_t InitCheck() const { return fStatus; }

	status_t GetStat(struct stat* st) const override;

protected:
	// Takes ownership of `fd` (closed on failure too) and reports `status` as the node's state.
	status_t Adopt(int fd, status_t status);
	int Descriptor() const { return fFd; }

private:
	status_t OpenPath(const char* path, bool follow);

	int fFd = -1;
	status_t fStatus = B_NO_INIT;
};

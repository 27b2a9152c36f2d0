// What can be asked of anything with a node behind it: its stat and the questions that follow.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include "support/SupportDefs.h"

class BStatable {
public:
	virtual ~BStatable() = default;

	// The node's stat; a link that is not traversed is described as the link itself.
	virtual status_t GetStat(struct stat* st) const = 0;

	bool IsFile() const;       // a regular file
	bool IsDirectory() const;
	bool IsSymLink() const;
	status_t GetSize(off_t* size) const;
	status_t GetModificationTime(time_t* mtime) const;
	status_t GetPermissions(mode_t* permissions) const;
	status_t GetOwner(uid_t* owner) const;

private:
	bool HasType(mode_t type) const;
};

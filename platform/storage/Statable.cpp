/*
 * Answers each question with a fresh GetStat call, so two answers may describe different moments.
 * On failure the status is passed on and the output stays untouched.
 */
#include "storage/Statable.h"

bool BStatable::HasType(mode_t type) const
{
	struct stat st;
	// The types are values, not single bits: a link's 0120000 contains a regular file's 0100000,
	// so the whole field is compared.
	return GetStat(&st) == B_OK && (st.st_mode & S_IFMT) == type;
}

bool BStatable::IsFile() const
{
	return HasType(S_IFREG);
}

bool BStatable::IsDirectory() const
{
	return HasType(S_IFDIR);
}

bool BStatable::IsSymLink() const
{
	return HasType(S_IFLNK);
}

status_t BStatable::GetSize(off_t* size) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*size = st.st_size;
	return status;
}

status_t BStatable::GetModificationTime(time_t* mtime) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*mtime = st.st_mtime;
	return status;
}

status_t BStatable::GetPermissions(mode_t* permissions) const
{
	struct stat st;
	status_t status = GetStat(&st);
	// Drops the type bits: 0100644 gives 0644, with set-id and sticky bits kept.
	if (status == B_OK)
		*permissions = st.st_mode & 07777;
	return status;
}

status_t BStatable::GetOwner(uid_t* owner) const
{
	struct stat st;
	status_t status = GetStat(&st);
	if (status == B_OK)
		*owner = st.st_uid;
	return status;
}

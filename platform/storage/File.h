// A file opened for reading and/or writing; a byte stream with a position, and random access.
// Every descriptor is close-on-exec; the file closes when the BFile is destroyed.
//
// Paths and refs are followed to their target. Opening a folder fails with B_IS_A_DIRECTORY.
// A BFile opens whatever else it is given, so a FIFO may make the open wait for a writer:
// code that looks inside files found in a folder opens them with SafeOpen.h instead.
#pragma once

#include <sys/types.h>

#include "storage/Node.h"
#include "storage/StorageDefs.h"
#include "support/DataIO.h"

class BFile : public BNode, public BDataIO {
public:
	BFile() = default;
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BDirectory* dir, const char* path, uint32 openMode);

	// openMode: B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE with B_CREATE_FILE, B_ERASE_FILE,
	// B_FAIL_IF_EXISTS and B_OPEN_AT_END (StorageDefs.h). New files get 0666 less the umask.
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
	void Unset() override;

	bool IsReadable() const;
	bool IsWritable() const;

	// Each returns the bytes moved or a negative status. Write writes everything it is given
	// unless an error stops it; Read returns 0 at the end of the file.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size);
	ssize_t WriteAt(off_t position, const void* buffer, size_t size);

	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END; the new position or a negative status.
	off_t Seek(off_t position, uint32 seekMode);
	off_t Position() const;
	status_t SetSize(off_t size);
	// Flushes the file's data to the disk.
	status_t Sync();

private:
	uint32 fMode = 0;
};

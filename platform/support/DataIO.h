// A byte stream: what Flatten writes to and Unflatten reads from (a file, a buffer).
#pragma once

#include <sys/types.h>

#include "support/SupportDefs.h"

class BDataIO {
public:
	virtual ~BDataIO() = default;
	// Both return the number of bytes moved, or a negative status.
	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

// A growable buffer in memory.
class BMallocIO : public BDataIO {
public:
	BMallocIO() = default;
	~BMallocIO() override;
	BMallocIO(const BMallocIO&) = delete;
	BMallocIO& operator=(const BMallocIO&) = delete;

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	const void* Buffer() const { return fData; }
	size_t BufferLength() const { return fLength; }
	void Seek(size_t position) { fPosition = position > fLength ? fLength : position; }

private:
	unsigned char* fData = nullptr;
	size_t fLength = 0;
	size_t fCapacity = 0;
	size_t fPosition = 0;
};

// A read-only view of bytes owned by someone else.
class BMemoryIO : public BDataIO {
public:
	BMemoryIO(const void* data, size_t length) : fData(static_cast<const unsigned char*>(data)), fLength(length) {}
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

private:
	const unsigned char* fData;
	size_t fLength;
	size_t fPosition = 0;
};

/*
 * Both streams keep a position that never passes the length, so a read is cut to what is left and
 * gives 0 at the end.
 */
#include "support/DataIO.h"

#include <cstdlib>
#include <cstring>

BMallocIO::~BMallocIO()
{
	free(fData);
}

ssize_t BMallocIO::Read(void* buffer, size_t size)
{
	size_t left = fLength - fPosition;
	if (size > left)
		size = left;
	memcpy(buffer, fData + fPosition, size);
	fPosition += size;
	return ssize_t(size);
}

ssize_t BMallocIO::Write(const void* buffer, size_t size)
{
	size_t end = fPosition + size;
	// The sum wrapped around.
	if (end < fPosition)
		return B_NO_MEMORY;
	if (end > fCapacity) {
		// Doubling keeps repeated small writes cheap: 600 bytes into an empty buffer allocate
		// 1024.
		size_t capacity = fCapacity ? fCapacity : 256;
		while (capacity < end)
			capacity *= 2;
		auto* grown = static_cast<unsigned char*>(realloc(fData, capacity));
		// A failed realloc leaves the old block valid and still owned by fData.
		if (grown == nullptr)
			return B_NO_MEMORY;
		fData = grown;
		fCapacity = capacity;
	}
	memcpy(fData + fPosition, buffer, size);
	fPosition = end;
	// Overwriting earlier bytes never shortens the data.
	if (end > fLength)
		fLength = end;
	return ssize_t(size);
}

ssize_t BMemoryIO::Read(void* buffer, size_t size)
{
	size_t left = fLength - fPosition;
	if (size > left)
		size = left;
	memcpy(buffer, fData + fPosition, size);
	fPosition += size;
	return ssize_t(size);
}

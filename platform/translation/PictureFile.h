// Reading a picture file safely: only regular files, never blocking on a FIFO or a device,
// the first bytes first so that a file no translator claims costs one small read.
#pragma once

#include <memory>

#include "support/LargeBuffer.h"

#include "support/SupportDefs.h"

class PictureFile {
public:
	// Largest file the kit reads into memory. Compressed pictures that need more than this
	// would also exceed the pixel limit; the cap keeps a hostile file from exhausting memory
	// before any header is checked.
	static constexpr size_t kMaxFileBytes = size_t(512) << 20;

	PictureFile() = default;
	~PictureFile();
	PictureFile(const PictureFile&) = delete;
	PictureFile& operator=(const PictureFile&) = delete;

	// The most leading bytes Open reads; held inside the object, so a refused file costs no
	// allocation.
	static constexpr size_t kMaxHead = 4096;

	// Opens path (following links) and reads up to `sniff` (at most kMaxHead) leading bytes.
	// Fails with B_BAD_TYPE for anything but a regular file.
	status_t Open(const char* path, size_t sniff);
	const uint8* Head() const { return fHead; }
	size_t HeadLength() const { return fHeadLength; }

	// Reads the rest of the file after the head; Data() then holds all of it.
	status_t ReadAll();
	const uint8* Data() const { return fData.get(); }
	size_t Length() const { return fLength; }

private:
	int fFd = -1;
	size_t fSize = 0;  // from fstat; the file may still change under us
	uint8 fHead[kMaxHead];
	size_t fHeadLength = 0;
	std::unique_ptr<uint8[], large_buffer::Deleter> fData;
	size_t fLength = 0;
};

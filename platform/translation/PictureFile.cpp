#include "translation/PictureFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Reads until length bytes arrived or the file ended; returns the count or -1.
ssize_t read_fully(int fd, uint8* buffer, size_t length)
{
	size_t done = 0;
	while (done < length) {
		ssize_t n = read(fd, buffer + done, length - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && errno == EAGAIN) {
			// Regular files ignore O_NONBLOCK on local file systems; where one does not, the
			// descriptor goes back to blocking reads.
			int flags = fcntl(fd, F_GETFL);
			if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
				return -1;
			continue;
		}
		if (n < 0)
			return -1;
		if (n == 0)
			break;
		done += size_t(n);
	}
	return ssize_t(done);
}

}  // namespace

PictureFile::~PictureFile()
{
	if (fFd >= 0)
		close(fFd);
}

status_t PictureFile::Open(const char* path, size_t sniff)
{
	if (path == nullptr || fFd >= 0)
		return B_BAD_VALUE;
	// Non-blocking, so that opening a FIFO without a writer returns at once; fstat then
	// tells a regular file from everything else before a byte is read.
	fFd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fFd < 0)
		return errno == ENOENT ? B_ENTRY_NOT_FOUND : B_FILE_ERROR;
	struct stat st;
	if (fstat(fFd, &st) != 0)
		return B_FILE_ERROR;
	if (!S_ISREG(st.st_mode))
		return B_BAD_TYPE;
	fSize = size_t(st.st_size);
	size_t want = std::min({fSize, sniff, kMaxHead});
	ssize_t got = read_fully(fFd, fHead, want);
	if (got < 0)
		return B_IO_ERROR;
	fHeadLength = size_t(got);
	return B_OK;
}

status_t PictureFile::ReadAll()
{
	if (fFd < 0)
		return B_NO_INIT;
	if (fSize > kMaxFileBytes)
		return B_NO_MEMORY;
	size_t total = fSize > fHeadLength ? fSize : fHeadLength;
	size_t capacity = 0;
	void* buffer = large_buffer::Allocate(total, &capacity);
	if (buffer == nullptr)
		return B_NO_MEMORY;
	fData = std::unique_ptr<uint8[], large_buffer::Deleter>(static_cast<uint8*>(buffer),
		large_buffer::Deleter{capacity});
	memcpy(fData.get(), fHead, fHeadLength);
	ssize_t got = read_fully(fFd, fData.get() + fHeadLength, total - fHeadLength);
	if (got < 0)
		return B_IO_ERROR;
	fLength = fHeadLength + size_t(got);
	return B_OK;
}

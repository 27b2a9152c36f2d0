/*
 * Points the descriptor at an unlinked scratch file with dup2, keeps a duplicate of the old
 * target, and reads the file back after that target is restored.
 */
#include "StreamCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/TempFolder.h"

StreamCapture::StreamCapture(int fd) : fFd(fd)
{
	std::string pattern = gptest::TempDirectory() + "/gp-capture-XXXXXX";
	fFile = mkstemp(pattern.data());
	if (fFile < 0)
		return;
	unlink(pattern.c_str());
	// Text still buffered goes to the old target now, or a later flush would put it into the
	// capture.
	fflush(fd == 1 ? stdout : stderr);
	fSaved = dup(fd);
	dup2(fFile, fd);
}

StreamCapture::~StreamCapture()
{
	Restore();
	if (fFile >= 0)
		close(fFile);
}

void StreamCapture::Restore()
{
	if (fSaved < 0)
		return;
	fflush(fFd == 1 ? stdout : stderr);
	dup2(fSaved, fFd);
	close(fSaved);
	fSaved = -1;
}

std::string StreamCapture::Take()
{
	Restore();
	std::string text;
	if (fFile < 0)
		return text;
	char buffer[4096];
	ssize_t n;
	off_t offset = 0;
	while ((n = pread(fFile, buffer, sizeof(buffer), offset)) > 0) {
		text.append(buffer, size_t(n));
		offset += n;
	}
	return text;
}

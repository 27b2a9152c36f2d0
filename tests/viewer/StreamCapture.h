// Catches what the program writes to standard output or standard error while a test runs.
#pragma once

#include <string>

class StreamCapture {
public:
	// Starts catching the stream of `fd` (1 or 2) in a scratch file.
	explicit StreamCapture(int fd);
	// Gives the stream back, if Take did not.
	~StreamCapture();
	StreamCapture(const StreamCapture&) = delete;
	StreamCapture& operator=(const StreamCapture&) = delete;

	// Gives the stream back and returns everything written to it meanwhile.
	std::string Take();

private:
	void Restore();

	int fFd;
	int fSaved = -1;
	int fFile = -1;
};

// The bytes a translator decodes may lie in a read-only mapping of the picture file (the
// decoder helper maps the file rather than copy it). A translator that reads them front to
// back, once, can let go of the pages it has passed, so that a large file stops counting
// against the process's memory while its pixels come. Pages let go of are not lost: read
// again (a streaming decoder going over a file that the faster route declined), they come back
// from the file. Everywhere else (a buffer of the program's own, a fuzzer's bytes) letting go
// does nothing.
#pragma once

#include "support/SupportDefs.h"

namespace file_bytes {

// Announces, for its life, that [data, data + length) is a private, read-only mapping of a
// file, starting at a page boundary, that nothing writes. Only that mapping's pages are ever
// let go of. Thread-safe; several may be announced at once.
class MappedFile {
public:
	MappedFile(const uint8* data, size_t length);
	~MappedFile();
	MappedFile(const MappedFile&) = delete;
	MappedFile& operator=(const MappedFile&) = delete;

private:
	const uint8* fData;
};

// The bytes before `upto` will not be read again soon: when `upto` lies in an announced mapping
// (or at its end), the whole pages of it before `upto` stop being mapped in. Does nothing
// otherwise. Cheap to call often: each page is let go of once.
void DoneBefore(const uint8* upto);

}  // namespace file_bytes

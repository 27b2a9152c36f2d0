// MIME types of entries, as the desktop's shared MIME database names them, and a small value
// class for a type string.
//
// A folder is "application/x-vnd.Be-directory". A symbolic link is judged as itself
// ("inode/symlink"). FIFOs, devices and sockets get their "inode/..." type from their stat
// alone, never opened. A regular file is judged by its first 4 KiB first and by its name
// second: the name only refines what the content says (a C source is more than "text/plain"),
// it never overrules it (a text file named x.png stays text).
//
// Thread-safe; reads at most one small block per file and keeps nothing between calls.
#pragma once

#include <string>

#include "storage/EntryRef.h"
#include "support/SupportDefs.h"

// Longest type string, terminator included.
constexpr size_t B_MIME_TYPE_LENGTH = 256;

extern const char* const B_DIRECTORY_MIME_TYPE;  // "application/x-vnd.Be-directory"

status_t get_entry_mime_type(const entry_ref& ref, std::string* type);
// Copies the type into `buffer`; B_NAME_TOO_LONG when it does not fit in `size` bytes.
status_t get_entry_mime_type(const entry_ref& ref, char* buffer, size_t size);
// The same for a path (a relative one is taken from the current directory).
status_t get_path_mime_type(const char* path, std::string* type);

class BMimeType {
public:
	BMimeType() = default;
	explicit BMimeType(const char* type);

	// B_BAD_VALUE, leaving the object uninitialised, for a string that is not a valid type.
	status_t SetTo(const char* type);
	void Unset();
	status_t InitCheck() const { return fType.empty() ? B_NO_INIT : B_OK; }

	// NULL when uninitialised.
	const char* Type() const;
	// A supertype alone ("image") or a supertype and subtype ("image/png"), made of the
	// characters a MIME token allows, shorter than B_MIME_TYPE_LENGTH.
	static bool IsValid(const char* type);
	bool IsValid() const { return InitCheck() == B_OK; }
	bool IsSupertypeOnly() const;
	// The part before the slash; B_BAD_VALUE for a type that is a supertype only.
	status_t GetSupertype(BMimeType* supertype) const;

	// Types compare without regard to case.
	bool operator==(const BMimeType& other) const;
	bool operator==(const char* other) const;

private:
	std::string fType;
};

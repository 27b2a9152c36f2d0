// The file side of the preference store: where the two files lie and how they are written and
// read without being lost, torn or hijacked.
#pragma once

#include <string>

#include "app/Message.h"

namespace prefs {

// The text that stands in the file name for a record without an identifier.
extern const char* const kNoIdentifierText;

// Makes "<base>/PrefServer" ready and returns its path. The permanent folder (under the user's
// settings directory) is private: created 0700. The temporary one (under the common temporary
// directory) is shared by every user as that directory is: created sticky and world-writable,
// and refused when it is a link or lacks the sticky bit, since anyone could then swap our
// files. The base directories are the kit's (find_directory: a relative $XDG_CONFIG_HOME is
// ignored). Fails (B_ENTRY_NOT_FOUND) when the platform names no base directory, and for the
// temporary folder when $TMPDIR holds a relative path.
status_t PrepareFolder(bool permanent, std::string* folder);

// Replaces the file at `path` by `message` flattened, atomically: the bytes go to a new file
// beside it, reach the disk, and are renamed over the old file, so a crash leaves the old or
// the new file whole. Permanent files: a link in their place has its target replaced, so a
// linked settings file keeps working. Shared (temporary) files: the new file is created
// exclusively, links are never followed, and a file of another user stays untouched. New files
// left behind by writes that were killed midway (a minute old) are removed on the way.
status_t WriteMessageFile(const char* path, const BMessage& message, bool shared);

// Reads one flattened message from the file at `path`. B_ENTRY_NOT_FOUND when there is none;
// for shared files a link, or a file owned by someone else, is not read (B_NOT_ALLOWED).
status_t ReadMessageFile(const char* path, BMessage* message, bool shared);

// Removes a temporary file; a link is removed itself, never its target. The result is only
// informative.
status_t RemoveSharedFile(const char* path);

}  // namespace prefs

// Where the applications of one user listen: a private directory and one socket per signature.
#pragma once

#include <string>

#include "support/SupportDefs.h"

namespace ipc {

// The user's socket directory: $XDG_RUNTIME_DIR/glimmerpix when that variable names an absolute
// directory owned by the user, else /tmp/glimmerpix-<uid>. The directory is created 0700 when
// missing; one that is a link, is owned by someone else or is open to others is refused
// (B_PERMISSION_DENIED), so nobody else can plant or read a socket in it. When another user
// has taken /tmp/glimmerpix-<uid> first (a directory or a link of theirs), a private directory
// under the user's own cache, $XDG_CACHE_HOME/glimmerpix (~/.cache when unset), serves instead.
status_t SocketDirectory(std::string* path);
// The same with another directory in the place of /tmp, for tests.
status_t SocketDirectoryUnder(const std::string& sharedBase, std::string* path);

// The file name a signature listens under. Signatures are compared without regard to case; any
// byte other than a lower-case letter, a digit, '.' or '-' is escaped as %XX, so a signature can
// never reach outside the directory; a long one is replaced by a hash of it.
std::string SocketNameFor(const char* signature);

// SocketDirectory() + "/" + SocketNameFor(signature); B_NAME_TOO_LONG when the result does not
// fit a Unix socket address, B_BAD_VALUE for a NULL or empty signature.
status_t SocketPathFor(const char* signature, std::string* path);

}  // namespace ipc

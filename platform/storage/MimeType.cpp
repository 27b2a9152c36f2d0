/*
 * Finds the MIME type of an entry and keeps validated type strings. Refs and paths are reduced to
 * a directory and a leaf, then type_of looks at the entry itself: special nodes are answered from
 * their mode, and regular files are opened and sniffed. Content and name are guessed separately
 * through GIO and then reconciled. BMimeType is independent of that lookup; an empty fType is its
 * uninitialised state.
 */
#include "storage/MimeType.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "storage/PathResolve.h"
#include "storage/SafeOpen.h"

const char* const B_DIRECTORY_MIME_TYPE = "application/x-vnd.Be-directory";

namespace {

// Enough for every magic rule that tells picture formats apart, small enough for a folder of
// ten thousand files.
constexpr size_t kSniffLength = 4096;

// Gives nullptr for a regular file, which tells type_of that the content has to be read.
const char* inode_type(mode_t mode)
{
	switch (mode & S_IFMT) {
		case S_IFDIR: return B_DIRECTORY_MIME_TYPE;
		case S_IFLNK: return "inode/symlink";
		case S_IFIFO: return "inode/fifo";
		case S_IFCHR: return "inode/chardevice";
		case S_IFBLK: return "inode/blockdevice";
		case S_IFSOCK: return "inode/socket";
	}
	return nullptr;
}

// Takes ownership of `contentType` and frees it. Where GIO knows no MIME type for it, the content
// type's own text is the result, so it must not be null.
std::string take_mime_type(gchar* contentType)
{
	gchar* mime = g_content_type_get_mime_type(contentType);
	std::string result = mime != nullptr ? mime : contentType;
	g_free(mime);
	g_free(contentType);
	return result;
}

// Gathers short reads until the buffer is full or the file ends, so the result is below `size`
// only at the end of the file. Offsets are explicit, and the descriptor's position is not moved.
ssize_t read_head(int fd, unsigned char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t result = pread(fd, buffer + done, size - done, off_t(done));
		if (result < 0 && errno == EINTR)
			continue;
		if (result < 0)
			return status_from_errno(errno);
		if (result == 0)
			break;
		done += size_t(result);
	}
	return ssize_t(done);
}

// The shared MIME database has no rule for arbitrary maps (P7), which it calls text or data:
// a "P7" line and the header's end marker within the first block make one.
bool is_arbitrary_map(const unsigned char* head, size_t length)
{
	static const char kEnd[] = "ENDHDR";
	// The length test keeps memcmp within the bytes read. memmem is used because the block has no
	// terminator and may contain zero bytes; the `- 1` leaves the marker's own terminator out of
	// the search.
	return length >= 3 && memcmp(head, "P7\n", 3) == 0
		&& memmem(head, length, kEnd, sizeof(kEnd) - 1) != nullptr;
}

// Content decides; the name's type is taken only when it is a kind of what the content says.
status_t regular_file_type(const std::string& path, const std::string& leaf, std::string* type)
{
	int fd = open_regular_file_nonblocking(path.c_str());
	if (fd < 0)
		return fd;
	unsigned char head[kSniffLength];
	ssize_t length = read_head(fd, head, sizeof(head));
	close(fd);
	if (length < 0)
		return status_t(length);
	if (is_arbitrary_map(head, size_t(length))) {
		type->assign("image/x-portable-arbitrarymap");
		return B_OK;
	}
	// Two separate guesses, one given no name and the other no data, so that neither influences
	// the other before they are compared.
	gchar* byContent = g_content_type_guess(nullptr, head, size_t(length), nullptr);
	gchar* byName = g_content_type_guess(leaf.c_str(), nullptr, 0, nullptr);
	// A file main.c holding plain text has the name type text/x-csrc, a kind of text/plain, so the
	// name wins. Text in x.png does not, because image/png is no kind of text/plain. An empty file
	// has no content to refine and keeps the content guess.
	bool refine = length > 0 && byName != nullptr && !g_content_type_is_unknown(byName)
		&& g_content_type_is_a(byName, byContent);
	if (refine) {
		// Each branch frees the losing guess, and take_mime_type frees the winner.
		g_free(byContent);
		*type = take_mime_type(byName);
	} else {
		g_free(byName);
		*type = take_mime_type(byContent);
	}
	return B_OK;
}

status_t type_of(const std::string& directory, const std::string& leaf, std::string* type)
{
	std::string path = storage_internal::join_path(directory, leaf);
	struct stat st;
	// lstat does not follow a final link, so a link reports its own type whether or not its target
	// exists.
	if (lstat(path.c_str(), &st) != 0)
		return status_from_errno(errno);
	if (const char* special = inode_type(st.st_mode)) {
		type->assign(special);
		return B_OK;
	}
	return regular_file_type(path, leaf, type);
}

bool is_token_char(char c)
{
	// Where char is signed, bytes above 127 are negative and fail the first test; where it is
	// unsigned, they fail the second. Non-ASCII text is refused either way.
	if (c <= ' ' || c >= 127)
		return false;
	return strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

}  // namespace

status_t get_entry_mime_type(const entry_ref& ref, std::string* type)
{
	if (type == nullptr)
		return B_BAD_VALUE;
	std::string directory;
	status_t status = storage_internal::ref_directory_path(ref, &directory);
	if (status != B_OK)
		return status;
	// These leaves name a directory indirectly, so the path version resolves them to a real
	// location first. "." in "/" becomes the directory "/" with an empty leaf, which join_path
	// turns back into "/".
	if (ref.name == "." || ref.name == "..")
		return get_path_mime_type(storage_internal::join_path(directory, ref.name).c_str(), type);
	return type_of(directory, ref.name, type);
}

status_t get_entry_mime_type(const entry_ref& ref, char* buffer, size_t size)
{
	if (buffer == nullptr || size == 0)
		return B_BAD_VALUE;
	std::string type;
	status_t status = get_entry_mime_type(ref, &type);
	if (status != B_OK)
		return status;
	// The terminator needs a byte too: a 9-character type requires a buffer of 10. On failure the
	// buffer is not written.
	if (type.size() >= size)
		return B_NAME_TOO_LONG;
	memcpy(buffer, type.c_str(), type.size() + 1);
	return B_OK;
}

// Trailing slashes are dropped during resolution, so "dir/link/" is judged as the link, not as the
// folder it leads to.
status_t get_path_mime_type(const char* path, std::string* type)
{
	if (type == nullptr)
		return B_BAD_VALUE;
	std::string directory, leaf;
	status_t status = storage_internal::resolve_parent(path, &directory, &leaf);
	if (status != B_OK)
		return status;
	return type_of(directory, leaf, type);
}

BMimeType::BMimeType(const char* type)
{
	SetTo(type);
}

status_t BMimeType::SetTo(const char* type)
{
	// A rejected string leaves the object empty rather than holding its earlier type.
	Unset();
	if (!IsValid(type))
		return B_BAD_VALUE;
	fType = type;
	return B_OK;
}

void BMimeType::Unset()
{
	fType.clear();
}

const char* BMimeType::Type() const
{
	return fType.empty() ? nullptr : fType.c_str();
}

bool BMimeType::IsValid(const char* type)
{
	if (type == nullptr || type[0] == '\0' || strlen(type) >= B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = strchr(type, '/');
	// Only the first slash is exempt from the token test; in "a/b/c" the second one is refused as
	// an ordinary character.
	for (const char* c = type; *c != '\0'; c++) {
		if (c != slash && !is_token_char(*c))
			return false;
	}
	// Neither side of a slash may be empty: "/png" and "image/" fail, while "image" without a
	// slash passes.
	return slash != type && (slash == nullptr || slash[1] != '\0');
}

bool BMimeType::IsSupertypeOnly() const
{
	return IsValid() && fType.find('/') == std::string::npos;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const
{
	if (supertype == nullptr)
		return B_BAD_VALUE;
	if (!IsValid())
		return B_NO_INIT;
	size_t slash = fType.find('/');
	if (slash == std::string::npos)
		return B_BAD_VALUE;
	// The part before the slash is copied before SetTo clears its target, so `supertype` may be
	// this object. "image/png" gives "image".
	return supertype->SetTo(fType.substr(0, slash).c_str());
}

// Two uninitialised objects are equal, as both strings are empty.
bool BMimeType::operator==(const BMimeType& other) const
{
	return strcasecmp(fType.c_str(), other.fType.c_str()) == 0;
}

bool BMimeType::operator==(const char* other) const
{
	return other != nullptr && strcasecmp(fType.c_str(), other) == 0;
}

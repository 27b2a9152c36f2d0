/*
 * Checks how a file's MIME type is found, how files are opened without blocking or following
 * unwanted links, and how type strings are parsed and compared. Lookups start from a ref: the kind
 * of node is judged first, and a regular file is then judged by content before name. The open
 * functions return either a descriptor or a negative status in the same int, so the tests check
 * the sign before using it. The string cases at the end need no files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "storage/EntryRef.h"
#include "storage/MimeType.h"
#include "storage/SafeOpen.h"
#include "testing/TempFolder.h"

namespace {

// The length is given because the data contains zero bytes, at which a plain C string would end.
const std::string kPngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29);
const std::string kJpegHead("\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0", 20);
const std::string kGifHead("GIF89a\1\0\1\0\0\0\0", 13);

// Failures become text in parentheses, which no type looks like, so one comparison covers both the
// type and the error code.
std::string type_of(const std::string& path)
{
	entry_ref ref;
	if (get_ref_for_path(path.c_str(), &ref) != B_OK)
		return "(no ref)";
	std::string type;
	status_t status = get_entry_mime_type(ref, &type);
	return status == B_OK ? type : "(error " + std::to_string(status) + ")";
}

// A null expected value leaves the exact type open and checks just whether it is an image.
struct FileCase {
	const char* leaf;
	std::string content;
	const char* expected;  // the exact type, or a prefix when it ends in '/'
	bool isImage;
};

TEST(MimeTypeTest, ContentFirstNameSecond)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	// The first rows pair a name with the content of another format, and the content decides: JPEG
	// bytes in "photo.png" give image/jpeg. Words in "x.png" give some text type, whichever it is.
	// An empty file has no content to go by, and its .png name must not make it an image.
	const FileCase cases[] = {
		{"photo.png", kJpegHead, "image/jpeg", true},
		{"photo.jpg", kPngHead, "image/png", true},
		{"anim.txt", kGifHead, "image/gif", true},
		{"no-extension", kPngHead, "image/png", true},
		{"x.png", "just some words in a text file\n", "text/", false},
		{"empty.png", "", nullptr, false},
		{"main.c", "#include <stdio.h>\nint main(void) { return 0; }\n", "text/x-csrc", false},
	};
	for (const FileCase& c : cases) {
		SCOPED_TRACE(c.leaf);
		ASSERT_TRUE(tmp.WriteFile(c.leaf, c.content));
		std::string type = type_of(tmp / c.leaf);
		// Searching backwards from position 0 can match at the very start alone, so this is a
		// prefix test.
		EXPECT_EQ(type.rfind("image/", 0) == 0, c.isImage) << type;
		if (c.expected == nullptr)
			continue;
		std::string expected = c.expected;
		if (expected.back() == '/')
			EXPECT_EQ(type.rfind(expected, 0), 0u) << type;
		else
			EXPECT_EQ(type, expected);
	}
}

TEST(MimeTypeTest, NodesThatAreNotRegularFilesAreJudgedWithoutOpening)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	ASSERT_TRUE(tmp.MakeFolder("folder"));
	ASSERT_TRUE(tmp.WriteFile("pic.png", kPngHead));
	ASSERT_TRUE(tmp.Link("pic.png", "link.png"));
	ASSERT_TRUE(tmp.Link("folder", "link-to-folder"));
	ASSERT_TRUE(tmp.Link("nothing", "dangling.png"));
	// Opening a FIFO for reading waits for a writer; no writer ever comes, so a lookup that
	// opened it would never return.
	ASSERT_TRUE(tmp.MakeFifo("pipe.png"));
	EXPECT_EQ(type_of(tmp / "folder"), "application/x-vnd.Be-directory");
	EXPECT_EQ(type_of(tmp / "link.png"), "inode/symlink");
	EXPECT_EQ(type_of(tmp / "link-to-folder"), "inode/symlink");
	// A final link is not followed, so a dangling one has a type like any other link.
	EXPECT_EQ(type_of(tmp / "dangling.png"), "inode/symlink");
	EXPECT_EQ(type_of(tmp / "pipe.png"), "inode/fifo");
	EXPECT_EQ(type_of("/dev/null"), "inode/chardevice");
	// A ref can be made for a missing leaf, so the error comes from the type lookup and not from
	// the "(no ref)" branch.
	EXPECT_EQ(type_of(tmp / "missing.png"), "(error " + std::to_string(B_ENTRY_NOT_FOUND) + ")");

	std::string type;
	ASSERT_EQ(get_path_mime_type((tmp / "pic.png").c_str(), &type), B_OK);
	EXPECT_EQ(type, "image/png");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((tmp / "folder").c_str(), &ref), B_OK);
	char small[8];
	// The type has 30 characters and needs 31 bytes with its terminator. Eight are too few, and
	// the call fails instead of handing back a shortened type.
	EXPECT_EQ(get_entry_mime_type(ref, small, sizeof(small)), B_NAME_TOO_LONG);
	char big[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(get_entry_mime_type(ref, big, sizeof(big)), B_OK);
	EXPECT_STREQ(big, B_DIRECTORY_MIME_TYPE);
}

TEST(SafeOpenTest, OnlyRegularFilesAreOpened)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	ASSERT_TRUE(tmp.WriteFile("file", "abc"));
	ASSERT_TRUE(tmp.Link("file", "link"));
	ASSERT_TRUE(tmp.MakeFifo("fifo"));
	ASSERT_TRUE(tmp.Link("fifo", "link-to-fifo"));
	ASSERT_TRUE(tmp.MakeFolder("folder"));

	for (const char* leaf : {"file", "link"}) {
		SCOPED_TRACE(leaf);
		int fd = open_regular_file_nonblocking((tmp / leaf).c_str());
		ASSERT_GE(fd, 0);
		// A caller gets a descriptor that blocks as usual, whatever was used to avoid waiting
		// during the open.
		EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
		EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
		char buffer[4];
		EXPECT_EQ(read(fd, buffer, sizeof(buffer)), 3);
		close(fd);
	}
	EXPECT_EQ(open_regular_file_nonblocking((tmp / "fifo").c_str()), B_BAD_TYPE);
	// Here links are followed, and the node at the end is what gets judged.
	EXPECT_EQ(open_regular_file_nonblocking((tmp / "link-to-fifo").c_str()), B_BAD_TYPE);
	EXPECT_EQ(open_regular_file_nonblocking((tmp / "folder").c_str()), B_BAD_TYPE);
	EXPECT_EQ(open_regular_file_nonblocking("/dev/zero"), B_BAD_TYPE);
	EXPECT_EQ(open_regular_file_nonblocking((tmp / "missing").c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(open_regular_file_nonblocking(nullptr), B_BAD_VALUE);
}

TEST(SafeOpenTest, SharedFolderOpenRefusesLinksAndOtherOwners)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	ASSERT_TRUE(tmp.WriteFile("mine", "keep"));
	ASSERT_TRUE(tmp.Link("mine", "link"));
	ASSERT_TRUE(tmp.MakeFifo("fifo"));

	// The link leads to a file of the same owner, so it is refused for being a link; the size
	// check below shows that O_TRUNC had no effect.
	EXPECT_EQ(open_owned_regular_file_nofollow((tmp / "link").c_str(), O_WRONLY | O_TRUNC), B_BAD_TYPE);
	EXPECT_EQ(open_owned_regular_file_nofollow((tmp / "fifo").c_str(), O_RDONLY), B_BAD_TYPE);
	struct stat st;
	ASSERT_EQ(stat((tmp / "mine").c_str(), &st), 0);
	EXPECT_EQ(st.st_size, 4);  // the refused link did not truncate its target

	int fd = open_owned_regular_file_nofollow((tmp / "new").c_str(), O_WRONLY | O_CREAT | O_EXCL);
	ASSERT_GE(fd, 0);
	EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
	close(fd);
	ASSERT_EQ(stat((tmp / "new").c_str(), &st), 0);
	// Without a mode argument, a created file is readable and writable by its owner alone.
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(open_owned_regular_file_nofollow((tmp / "new").c_str(), O_WRONLY | O_CREAT | O_EXCL),
		B_FILE_EXISTS);

	fd = open_owned_regular_file_nofollow((tmp / "mine").c_str(), O_WRONLY | O_TRUNC);
	ASSERT_GE(fd, 0);
	close(fd);
	ASSERT_EQ(stat((tmp / "mine").c_str(), &st), 0);
	EXPECT_EQ(st.st_size, 0);

	// Someone else's file: as root one can be made; otherwise a system file serves.
	std::string foreign = "/etc/passwd";
	// Read-only is enough for the system file and could not empty it even if the call were to
	// succeed. Truncation is tried just on the file made here as root.
	int flags = O_RDONLY;
	if (geteuid() == 0) {
		ASSERT_TRUE(tmp.WriteFile("theirs", "theirs"));
		foreign = tmp / "theirs";
		ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
		flags = O_WRONLY | O_TRUNC;
	}
	EXPECT_EQ(open_owned_regular_file_nofollow(foreign.c_str(), flags), B_NOT_ALLOWED);
	ASSERT_EQ(stat(foreign.c_str(), &st), 0);
	// In the root case this shows that the owner is checked before truncation. Passing O_TRUNC
	// straight to open would empty the file before its owner was known.
	EXPECT_GT(st.st_size, 0);
}

// A null supertype means that GetSupertype must fail, which goes for invalid strings and for a
// bare supertype alike.
struct MimeCase {
	const char* text;
	bool valid;
	bool supertypeOnly;
	const char* supertype;
};

TEST(MimeTypeTest, TypeStrings)
{
	// "image" is valid by itself but has no supertype above it. A slash needs text on both sides
	// and may occur once, and a space is not allowed. Null is treated like any invalid string.
	const MimeCase cases[] = {
		{"image/png", true, false, "image"},
		{"image", true, true, nullptr},
		{"application/x-vnd.Be-directory", true, false, "application"},
		{"image/", false, false, nullptr},
		{"/png", false, false, nullptr},
		{"image/png/x", false, false, nullptr},
		{"image png", false, false, nullptr},
		{"", false, false, nullptr},
		{nullptr, false, false, nullptr},
	};
	for (const MimeCase& c : cases) {
		SCOPED_TRACE(c.text ? c.text : "(null)");
		BMimeType type(c.text);
		EXPECT_EQ(BMimeType::IsValid(c.text), c.valid);
		EXPECT_EQ(type.InitCheck() == B_OK, c.valid);
		EXPECT_EQ(type.IsSupertypeOnly(), c.supertypeOnly);
		BMimeType super;
		if (c.supertype != nullptr) {
			ASSERT_EQ(type.GetSupertype(&super), B_OK);
			EXPECT_STREQ(super.Type(), c.supertype);
		} else {
			EXPECT_NE(type.GetSupertype(&super), B_OK);
		}
		if (!c.valid) {
			EXPECT_EQ(type.Type(), nullptr);
		}
	}
	// The characters are all allowed; it is the length, 6 + 250 = 256, that makes this invalid.
	EXPECT_FALSE(BMimeType::IsValid(("image/" + std::string(250, 'a')).c_str()));
	// Comparison ignores case, both against plain text and between two objects.
	EXPECT_TRUE(BMimeType("Image/PNG") == "image/png");
	EXPECT_TRUE(BMimeType("image/png") == BMimeType("IMAGE/png"));
	EXPECT_FALSE(BMimeType("image/png") == "image/jpeg");
}

}  // namespace

/*
 * Checks BFile by writing through one object and reading back through another, so that what counts
 * is the content on disk. The tests cover the open modes, positions and random access, which kinds
 * of node are accepted, and the life of the descriptor. Inner blocks close one BFile before the
 * next one looks at the same file. Temporary folders are made per test, or per row in the mode
 * table, so no result depends on an earlier one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/File.h"
#include "testing/TempFolder.h"

namespace {

// Reads on from the current position in pieces of up to 64 bytes. The end of the file and an error
// both stop the loop, so a failed read looks like short or empty content.
std::string content_of(BFile& file)
{
	std::string text;
	char buffer[64];
	ssize_t got;
	while ((got = file.Read(buffer, sizeof(buffer))) > 0)
		text.append(buffer, size_t(got));
	return text;
}

// The descriptors of this process that point at `path`, with whether each is close-on-exec.
std::vector<bool> open_descriptors_of(const std::string& path)
{
	std::vector<bool> found;
	for (const auto& item : std::filesystem::directory_iterator("/proc/self/fd")) {
		std::error_code error;
		// The link text is compared as it stands, so the caller's path must be free of links. With
		// the error argument a failed read gives an empty path, which matches nothing, instead of
		// throwing.
		if (std::filesystem::read_symlink(item.path(), error) == path) {
			int fd = std::stoi(item.path().filename().string());
			found.push_back((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
		}
	}
	return found;
}

TEST(FileTest, WriteCreateEraseMakesAFreshFileEachTime)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.Ok());
	const std::string path = tmp / "prefs";
	const uint32 mode = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE;
	// Pins the combined number, so a changed flag value fails here even if opening still works.
	ASSERT_EQ(mode, 0x601u);
	{
		BFile file(path.c_str(), mode);
		ASSERT_EQ(file.InitCheck(), B_OK);
		EXPECT_FALSE(file.IsReadable());
		EXPECT_TRUE(file.IsWritable());
		EXPECT_EQ(file.Write("a longer first text", 19), 19);
	}
	{
		BFile file(path.c_str(), mode);
		// Without the erase, the five new bytes would leave the old tail behind: "shortger first
		// text".
		EXPECT_EQ(file.Write("short", 5), 5);
	}
	BFile reader(path.c_str(), B_READ_ONLY);
	ASSERT_EQ(reader.InitCheck(), B_OK);
	EXPECT_TRUE(reader.IsReadable());
	EXPECT_FALSE(reader.IsWritable());
	EXPECT_EQ(content_of(reader), "short");
	EXPECT_LT(reader.Write("x", 1), 0);
}

// One row says whether "f" exists beforehand with the content "old", how it is opened, and what
// must be on disk once it is closed.
struct ModeCase {
	const char* name;
	bool exists;
	uint32 mode;
	status_t status;
	const char* after;  // the file's content afterwards; NULL when it must not exist
};

TEST(FileTest, OpenModes)
{
	// Refused modes must leave the file alone: erasing with read-only access and the access value
	// 3 both keep "old", so the mode is judged before the file is touched. B_CREATE_FILE by itself
	// keeps existing content; emptying it takes B_ERASE_FILE.
	const ModeCase cases[] = {
		{"read missing", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
		{"write missing without create", false, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr},
		{"create new", false, B_READ_WRITE | B_CREATE_FILE, B_OK, ""},
		{"create keeps", true, B_READ_WRITE | B_CREATE_FILE, B_OK, "old"},
		{"fail if exists", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS, "old"},
		{"fail if exists, new", false, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, ""},
		{"erase", true, B_WRITE_ONLY | B_ERASE_FILE, B_OK, ""},
		{"erase read-only is refused", true, B_READ_ONLY | B_ERASE_FILE, B_BAD_VALUE, "old"},
		{"bad access mode", true, 3, B_BAD_VALUE, "old"},
	};
	for (const ModeCase& c : cases) {
		SCOPED_TRACE(c.name);
		gptest::TempFolder tmp;
		ASSERT_TRUE(tmp.Ok());
		if (c.exists) {
			ASSERT_TRUE(tmp.WriteFile("f", "old"));
		}
		{
			BFile file((tmp / "f").c_str(), c.mode);
			EXPECT_EQ(file.InitCheck(), c.status);
		}
		// A separate reader is needed because several of the modes cannot read.
		BFile check((tmp / "f").c_str(), B_READ_ONLY);
		if (c.after == nullptr) {
			EXPECT_EQ(check.InitCheck(), B_ENTRY_NOT_FOUND);
		} else {
			ASSERT_EQ(check.InitCheck(), B_OK);
			EXPECT_EQ(content_of(check), c.after);
		}
	}
}

TEST(FileTest, AppendPositionsAndRandomAccess)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.WriteFile("f", "0123456789"));
	{
		BFile append((tmp / "f").c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
		// Ten bytes plus two make the 12 checked below; a write at the start would have replaced
		// "01" and left ten.
		EXPECT_EQ(append.Write("ab", 2), 2);
	}
	BFile file((tmp / "f").c_str(), B_READ_WRITE);
	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 12);
	EXPECT_EQ(file.Seek(4, SEEK_SET), 4);
	char two[2];
	EXPECT_EQ(file.Read(two, 2), 2);
	EXPECT_EQ(std::string(two, 2), "45");
	EXPECT_EQ(file.Position(), 6);
	// The position is 6, from the seek to 4 and the read of 2. "XY" replaces "01" at offset 0
	// without moving it. The read below asks for 16 bytes and gets the 12 that exist.
	EXPECT_EQ(file.WriteAt(0, "XY", 2), 2);
	EXPECT_EQ(file.Position(), 6);  // random access leaves the position alone
	char all[16];
	EXPECT_EQ(file.ReadAt(0, all, sizeof(all)), 12);
	EXPECT_EQ(std::string(all, 12), "XY23456789ab");
	EXPECT_EQ(file.ReadAt(-1, all, 1), B_BAD_VALUE);
	EXPECT_EQ(file.Seek(-1, SEEK_SET), B_BAD_VALUE);
	ASSERT_EQ(file.SetSize(3), B_OK);
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 3);
	EXPECT_EQ(file.Sync(), B_OK);
}

TEST(FileTest, FoldersAreRefusedAndLinksFollowed)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.MakeFolder("d"));
	ASSERT_TRUE(tmp.WriteFile("target", "through the link"));
	ASSERT_TRUE(tmp.Link("target", "link"));
	// A plain open for reading accepts a folder on Linux, so BFile has to refuse it itself.
	EXPECT_EQ(BFile((tmp / "d").c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
	BFile viaLink((tmp / "link").c_str(), B_READ_ONLY);
	EXPECT_EQ(content_of(viaLink), "through the link");
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((tmp / "target").c_str(), &ref), B_OK);
	BFile viaRef(&ref, B_READ_ONLY);
	EXPECT_EQ(content_of(viaRef), "through the link");
	BFile unset;
	char byte;
	EXPECT_EQ(unset.Read(&byte, 1), B_NO_INIT);
}

TEST(FileTest, DescriptorIsCloseOnExecAndClosedWithTheObject)
{
	gptest::TempFolder tmp;
	ASSERT_TRUE(tmp.WriteFile("f", "x"));
	const std::string path = tmp / "f";
	{
		BFile file(path.c_str(), B_READ_WRITE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		// The comparison covers both number and flag: exactly one descriptor, and it is
		// close-on-exec. One left over from before the SetTo below would add a second element.
		EXPECT_EQ(open_descriptors_of(path), std::vector<bool>{true});
		file.SetTo(path.c_str(), B_READ_ONLY);  // the first descriptor goes with the old setting
		EXPECT_EQ(open_descriptors_of(path), std::vector<bool>{true});
	}
	EXPECT_TRUE(open_descriptors_of(path).empty());
}

}  // namespace

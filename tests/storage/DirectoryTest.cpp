/*
 * Checks BDirectory against a real temporary folder, with plain readdir and stat as the
 * independent measure. The fixture builds the same mixed folder before each test: regular files, a
 * subfolder, links, a FIFO and a name that is not UTF-8. The tests walk that folder, copy the
 * walker, open it by path, entry and ref, create items in it and ask what it contains. The walk
 * position lives in the BDirectory object, so the order of reads, copies and rewinds matters
 * within a test.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "testing/TempFolder.h"

namespace {

// A folder that cannot be opened gives an empty list, so a comparison with a non-empty walk fails
// instead of crashing.
std::vector<std::string> readdir_order(const std::string& path)
{
	std::vector<std::string> names;
	DIR* dir = opendir(path.c_str());
	while (dir != nullptr) {
		struct dirent* item = readdir(dir);
		if (item == nullptr)
			break;
		if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
			names.push_back(item->d_name);
	}
	if (dir != nullptr)
		closedir(dir);
	return names;
}

// Reads from the current position, not from the start, and leaves the directory exhausted. Any
// status other than B_OK ends the loop, so callers compare the names or their number to notice a
// walk cut short.
std::vector<std::string> drain(BDirectory& dir)
{
	std::vector<std::string> names;
	entry_ref ref;
	while (dir.GetNextRef(&ref) == B_OK)
		names.push_back(ref.name);
	return names;
}

// The folder "pics" holds 40 numbered files, the oddly named .jpg, "sub", "link", "dangling" and
// "fifo": 45 entries. The tests rely on that number, so an entry added here changes it. "to-pics"
// lies beside the folder and is not counted.
class DirectoryTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTmp.Ok());
		ASSERT_TRUE(fTmp.MakeFolder("pics"));
		for (int i = 0; i < 40; i++)
			ASSERT_TRUE(fTmp.WriteFile("pics/p" + std::to_string(i) + ".png", "x"));
		ASSERT_TRUE(fTmp.WriteFile("pics/\xff\xfe.jpg", "x"));
		ASSERT_TRUE(fTmp.MakeFolder("pics/sub"));
		// The target comes first and is stored as text, read from the link's own folder: "p1.png"
		// here means pics/p1.png.
		ASSERT_TRUE(fTmp.Link("p1.png", "pics/link"));
		ASSERT_TRUE(fTmp.Link("gone", "pics/dangling"));
		ASSERT_TRUE(fTmp.MakeFifo("pics/fifo"));
		ASSERT_TRUE(fTmp.Link(fTmp / "pics", "to-pics"));
	}
	gptest::TempFolder fTmp;
};

TEST_F(DirectoryTest, GetNextRefGivesEveryEntryOnceInReaddirOrder)
{
	BDirectory dir((fTmp / "pics").c_str());
	ASSERT_EQ(dir.InitCheck(), B_OK);
	struct stat st;
	ASSERT_EQ(stat((fTmp / "pics").c_str(), &st), 0);

	std::vector<std::string> names;
	entry_ref ref;
	while (dir.GetNextRef(&ref) == B_OK) {
		EXPECT_EQ(ref.device, st.st_dev);
		EXPECT_EQ(ref.directory, st.st_ino);
		EXPECT_EQ(ref.directoryPath, fTmp / "pics");
		names.push_back(ref.name);
	}
	// The order can be compared because nothing changes the folder between the two walks.
	EXPECT_EQ(names, readdir_order(fTmp / "pics"));
	EXPECT_EQ(names.size(), 45u);
	EXPECT_EQ(dir.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
	// Counting works on an exhausted directory too, so it does not depend on the walk position.
	EXPECT_EQ(dir.CountEntries(), 45);

	ASSERT_EQ(dir.Rewind(), B_OK);
	BEntry entry;
	ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
	EXPECT_STREQ(entry.Name(), names[0].c_str());
	// GetNextEntry and GetNextRef share one position: one of the 45 was taken after the rewind, so
	// 44 remain.
	EXPECT_EQ(drain(dir).size(), 44u);
}

TEST_F(DirectoryTest, CopiesWalkOnTheirOwn)
{
	BDirectory original((fTmp / "pics").c_str());
	entry_ref ref;
	// Ten reads move the original off the start, so a copy that inherited the position would show
	// 35 names instead of 45.
	for (int i = 0; i < 10; i++)
		ASSERT_EQ(original.GetNextRef(&ref), B_OK);
	BDirectory copy(original);
	ASSERT_EQ(copy.InitCheck(), B_OK);
	std::vector<std::string> all = readdir_order(fTmp / "pics");
	EXPECT_EQ(drain(copy), all);                       // a copy starts at the beginning
	EXPECT_EQ(drain(original).size(), all.size() - 10);  // the original kept its place

	BDirectory assigned;
	// The source is exhausted by now, yet the assigned object begins at the first entry.
	assigned = original;
	EXPECT_EQ(drain(assigned), all);
	EXPECT_EQ(original.CountEntries(), int32(all.size()));

	BDirectory unset;
	BDirectory unsetCopy(unset);
	EXPECT_NE(unsetCopy.InitCheck(), B_OK);
	// An unset directory answers a read with its init status, not with B_ENTRY_NOT_FOUND, which
	// would look like a normal end.
	EXPECT_EQ(unsetCopy.GetNextRef(&ref), unsetCopy.InitCheck());
}

TEST_F(DirectoryTest, WhatOpensAsAFolder)
{
	// A path through a link opens the target; an entry that is the link itself does not.
	BDirectory byPath((fTmp / "to-pics").c_str());
	ASSERT_EQ(byPath.InitCheck(), B_OK);
	BEntry self;
	ASSERT_EQ(byPath.GetEntry(&self), B_OK);
	EXPECT_EQ(self.FullPath(), fTmp / "pics");

	BEntry link((fTmp / "to-pics").c_str(), false);
	EXPECT_EQ(BDirectory(&link).InitCheck(), B_NOT_A_DIRECTORY);
	BEntry target((fTmp / "to-pics").c_str(), true);
	EXPECT_EQ(BDirectory(&target).InitCheck(), B_OK);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((fTmp / "pics/sub").c_str(), &ref), B_OK);
	EXPECT_EQ(BDirectory(&ref).InitCheck(), B_OK);

	EXPECT_EQ(BDirectory((fTmp / "pics/p1.png").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory((fTmp / "missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	// A blocking open of the FIFO for reading would hang here, as nothing writes to it.
	EXPECT_EQ(BDirectory((fTmp / "pics/fifo").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
	EXPECT_EQ(BDirectory().InitCheck(), B_NO_INIT);
}

TEST_F(DirectoryTest, UnreadableFolderFailsToOpen)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "running as root, which reads every folder whatever its mode";
	ASSERT_TRUE(fTmp.MakeFolder("closed"));
	ASSERT_EQ(chmod((fTmp / "closed").c_str(), 0), 0);
	BDirectory dir((fTmp / "closed").c_str());
	EXPECT_EQ(dir.InitCheck(), B_PERMISSION_DENIED);
	// The check above is an EXPECT, so this line runs even when it fails and the folder does not
	// stay at mode 0.
	chmod((fTmp / "closed").c_str(), 0700);
}

TEST_F(DirectoryTest, CreateDirectoryAndFileRespectWhatExists)
{
	BDirectory dir((fTmp / "pics").c_str());
	BDirectory made;
	ASSERT_EQ(dir.CreateDirectory("new", &made), B_OK);
	ASSERT_EQ(made.InitCheck(), B_OK);
	BEntry madeEntry;
	ASSERT_EQ(made.GetEntry(&madeEntry), B_OK);
	EXPECT_EQ(madeEntry.FullPath(), fTmp / "pics/new");

	// Existing folders and files are left as they are.
	EXPECT_EQ(dir.CreateDirectory("sub"), B_FILE_EXISTS);
	EXPECT_EQ(dir.CreateDirectory("p1.png"), B_FILE_EXISTS);
	EXPECT_EQ(dir.CreateDirectory((fTmp / "pics/link").c_str()), B_FILE_EXISTS);
	struct stat st;
	ASSERT_EQ(stat((fTmp / "pics/p1.png").c_str(), &st), 0);
	// One byte is the "x" from SetUp: the refused calls neither emptied nor replaced the file.
	EXPECT_EQ(st.st_size, 1);
	EXPECT_TRUE(S_ISREG(st.st_mode));

	BFile file;
	ASSERT_EQ(dir.CreateFile("made.txt", &file), B_OK);
	EXPECT_TRUE(file.IsReadable());
	EXPECT_TRUE(file.IsWritable());
	EXPECT_EQ(file.Write("abc", 3), 3);
	EXPECT_EQ(dir.CreateFile("made.txt", nullptr, true), B_FILE_EXISTS);
	off_t size = 0;
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 3);
	EXPECT_EQ(dir.CreateFile("made.txt", nullptr), B_OK);  // erases
	// The descriptor opened before the erase sees size 0, so the file was emptied in place and not
	// swapped for a new one.
	ASSERT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 0);
}

TEST_F(DirectoryTest, ContainsLooksByNameAndFlavor)
{
	BDirectory dir((fTmp / "pics").c_str());
	EXPECT_TRUE(dir.Contains("p1.png"));
	EXPECT_TRUE(dir.Contains("p1.png", B_FILE_NODE));
	EXPECT_FALSE(dir.Contains("p1.png", B_DIRECTORY_NODE));
	EXPECT_TRUE(dir.Contains("link", B_SYMLINK_NODE));
	EXPECT_TRUE(dir.Contains("dangling"));
	EXPECT_TRUE(dir.Contains("sub", B_DIRECTORY_NODE));
	EXPECT_FALSE(dir.Contains("missing"));
	EXPECT_TRUE(dir.Contains((fTmp / "pics/sub").c_str()));
	// An absolute path must lie below the folder. The folder does not contain itself, and
	// "to-pics" is its neighbour even though it leads here.
	EXPECT_FALSE(dir.Contains((fTmp / "pics").c_str()));
	EXPECT_FALSE(dir.Contains((fTmp / "to-pics").c_str()));
}

}  // namespace

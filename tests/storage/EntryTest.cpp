/*
 * Checks how BEntry, entry_ref and BPath name things on disk, and what happens when the named
 * thing is missing, moved or a link. An entry fixes its folder when it is built and keeps a leaf
 * name that need not exist; a ref carries the folder's device and inode as well as its path; a
 * path is text unless normalizing is asked for. The fixture supplies a file, a folder and links of
 * several kinds, and the PathTest cases need no files. One test changes the working directory of
 * the whole process and puts it back before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/EntryRef.h"
#include "storage/Path.h"
#include "testing/TempFolder.h"

namespace {

// The links cover a direct one, a chain of two, one with an absolute target, a dangling one and a
// pair that point at each other. Link does not need its target to exist, which lets loop-a be made
// before loop-b.
class EntryTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fTmp.Ok());
		ASSERT_TRUE(fTmp.WriteFile("file", "x"));
		ASSERT_TRUE(fTmp.MakeFolder("dir"));
		ASSERT_TRUE(fTmp.Link("file", "to-file"));
		ASSERT_TRUE(fTmp.Link(fTmp / "dir", "to-dir"));
		ASSERT_TRUE(fTmp.Link("to-file", "to-to-file"));
		ASSERT_TRUE(fTmp.Link("nowhere", "dangling"));
		ASSERT_TRUE(fTmp.Link("loop-b", "loop-a"));
		ASSERT_TRUE(fTmp.Link("loop-a", "loop-b"));
	}
	gptest::TempFolder fTmp;
};

// One row gives a leaf, whether a final link is followed, and the expected answers. A null name
// marks a row where the entry has neither name nor path.
struct EntryCase {
	const char* leaf;
	bool traverse;
	status_t init;
	bool exists, file, dir, link;
	const char* name;  // the leaf the entry ends on
};

TEST_F(EntryTest, KindsOfEntryWithAndWithoutTraversal)
{
	// Being initialized and existing are separate: "missing" is B_OK because its folder is there,
	// while "missing/below" fails because its folder is not. Following "to-to-file" goes through
	// "to-file" to "file", so the entry ends up named "file". A dangling link is a real entry when
	// left alone and an error when followed; the loop fails with B_LINK_LIMIT.
	const EntryCase cases[] = {
		{"file", false, B_OK, true, true, false, false, "file"},
		{"file", true, B_OK, true, true, false, false, "file"},
		{"dir", false, B_OK, true, false, true, false, "dir"},
		{"to-file", false, B_OK, true, false, false, true, "to-file"},
		{"to-file", true, B_OK, true, true, false, false, "file"},
		{"to-to-file", true, B_OK, true, true, false, false, "file"},
		{"to-dir", false, B_OK, true, false, false, true, "to-dir"},
		{"to-dir", true, B_OK, true, false, true, false, "dir"},
		{"dangling", false, B_OK, true, false, false, true, "dangling"},
		{"dangling", true, B_ENTRY_NOT_FOUND, false, false, false, false, nullptr},
		{"loop-a", false, B_OK, true, false, false, true, "loop-a"},
		{"loop-a", true, B_LINK_LIMIT, false, false, false, false, nullptr},
		{"missing", false, B_OK, false, false, false, false, "missing"},
		{"missing", true, B_OK, false, false, false, false, "missing"},
		{"missing/below", false, B_ENTRY_NOT_FOUND, false, false, false, false, nullptr},
		{"file/below", false, B_ENTRY_NOT_FOUND, false, false, false, false, nullptr},
	};
	for (const EntryCase& c : cases) {
		SCOPED_TRACE(std::string(c.leaf) + (c.traverse ? " traversed" : ""));
		BEntry entry((fTmp / c.leaf).c_str(), c.traverse);
		EXPECT_EQ(entry.InitCheck(), c.init);
		EXPECT_EQ(entry.Exists(), c.exists);
		EXPECT_EQ(entry.IsFile(), c.file);
		EXPECT_EQ(entry.IsDirectory(), c.dir);
		EXPECT_EQ(entry.IsSymLink(), c.link);
		if (c.name == nullptr) {
			EXPECT_EQ(entry.Name(), nullptr);
			BPath path;
			EXPECT_NE(entry.GetPath(&path), B_OK);
			EXPECT_EQ(path.Path(), nullptr);
			continue;
		}
		EXPECT_STREQ(entry.Name(), c.name);
		BPath path;
		ASSERT_EQ(entry.GetPath(&path), B_OK);
		EXPECT_EQ(std::string(path.Path()), fTmp / c.name);
	}
}

TEST_F(EntryTest, RelativePathIsTakenFromTheDirectoryAtConstruction)
{
	// With a null buffer getcwd allocates the text itself, which is why it is freed below.
	char* saved = getcwd(nullptr, 0);
	ASSERT_EQ(chdir(fTmp.Path().c_str()), 0);
	BEntry entry("file");
	BEntry up("dir/..");
	// The move away comes before the checks: an entry that kept its relative text would now look
	// for /file.
	ASSERT_EQ(chdir("/"), 0);
	EXPECT_TRUE(entry.Exists());
	EXPECT_EQ(entry.FullPath(), fTmp / "file");
	EXPECT_EQ(up.FullPath(), fTmp.Path());
	// The working directory belongs to the process, so tests that run later would inherit "/".
	EXPECT_EQ(chdir(saved), 0);
	free(saved);
}

TEST_F(EntryTest, RefNamesTheFolderByDeviceAndInode)
{
	entry_ref ref;
	// "inner" does not exist; a ref needs its folder alone.
	ASSERT_EQ(get_ref_for_path((fTmp / "to-dir/inner").c_str(), &ref), B_OK);
	struct stat st;
	ASSERT_EQ(stat((fTmp / "dir").c_str(), &st), 0);
	EXPECT_EQ(ref.device, st.st_dev);
	EXPECT_EQ(ref.directory, st.st_ino);
	EXPECT_EQ(ref.name, "inner");
	EXPECT_EQ(ref.directoryPath, fTmp / "dir");  // the link above the leaf is resolved

	entry_ref fileRef;
	ASSERT_EQ(BEntry((fTmp / "file").c_str()).GetRef(&fileRef), B_OK);
	BEntry again(&fileRef);
	EXPECT_TRUE(again.Exists());
	EXPECT_EQ(again.FullPath(), fTmp / "file");

	// The ref's folder is replaced by another at the same path: the ref names nothing now.
	ASSERT_EQ(rename((fTmp / "dir").c_str(), (fTmp / "old-dir").c_str()), 0);
	ASSERT_TRUE(fTmp.MakeFolder("dir"));
	// The renamed folder still holds its inode, so the new "dir" has a different one. The ref's
	// path now leads to an inode that does not match the stored number, and the entry is refused
	// instead of naming "inner" in the wrong folder.
	BEntry stale(&ref);
	EXPECT_EQ(stale.InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(get_ref_for_path((fTmp / "no/such").c_str(), &ref), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, ParentsLeadToTheRoot)
{
	BEntry entry((fTmp / "dir").c_str());
	BEntry parent;
	ASSERT_EQ(entry.GetParent(&parent), B_OK);
	EXPECT_EQ(parent.FullPath(), fTmp.Path());
	int steps = 0;
	// Input and output are the same object, so GetParent must finish reading it before writing.
	// The root has no parent; the failing call ends the loop and leaves the root in place for the
	// checks below.
	while (parent.GetParent(&parent) == B_OK)
		steps++;
	EXPECT_GT(steps, 0);
	EXPECT_EQ(parent.FullPath(), "/");
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(parent.GetName(name), B_OK);
	EXPECT_STREQ(name, "");
	entry_ref rootRef;
	ASSERT_EQ(parent.GetRef(&rootRef), B_OK);
	// The root has an empty name, and its ref must still lead back to "/".
	EXPECT_EQ(BEntry(&rootRef).FullPath(), "/");

	BDirectory folder;
	ASSERT_EQ(entry.GetParent(&folder), B_OK);
	EXPECT_TRUE(folder.Contains("dir"));
}

TEST_F(EntryTest, RemoveLeavesAnAbstractEntry)
{
	// An empty folder, a file and a dangling link are removed alike, and the link goes without its
	// target being looked for.
	for (const char* leaf : {"file", "dir", "dangling"}) {
		SCOPED_TRACE(leaf);
		BEntry entry((fTmp / leaf).c_str());
		ASSERT_EQ(entry.Remove(), B_OK);
		EXPECT_EQ(entry.InitCheck(), B_OK);
		EXPECT_FALSE(entry.Exists());
		EXPECT_NE(access((fTmp / leaf).c_str(), F_OK), 0);
		// The object stays initialized after the removal, so a second attempt reports a missing
		// entry and not an unset object.
		EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
	}
	ASSERT_TRUE(fTmp.MakeFolder("dir-full"));
	ASSERT_TRUE(fTmp.WriteFile("dir-full/x", ""));
	EXPECT_EQ(BEntry((fTmp / "dir-full").c_str()).Remove(), B_DIRECTORY_NOT_EMPTY);
}

TEST_F(EntryTest, NamesThatAreNotUtf8KeepTheirBytes)
{
	// These bytes cannot occur in valid UTF-8. Any conversion on the way would replace or reject
	// them, and the byte-for-byte comparisons below would fail.
	const std::string leaf = "pic\xff\xfe\x80.png";
	ASSERT_TRUE(fTmp.WriteFile(leaf, "data"));
	BEntry entry((fTmp / leaf).c_str());
	EXPECT_TRUE(entry.IsFile());
	char name[B_FILE_NAME_LENGTH];
	ASSERT_EQ(entry.GetName(name), B_OK);
	EXPECT_EQ(std::string(name), leaf);
	BPath path(&entry);
	EXPECT_STREQ(path.Leaf(), leaf.c_str());
}

struct PathCase {
	const char* path;
	const char* leaf;
	status_t status;
	const char* expected;
};

TEST(PathTest, TextIsFoldedToOneAbsoluteForm)
{
	// Folding works on text, so none of these paths has to exist. In "/a//b/./c/../d" the doubled
	// slash and the "." drop out and ".." takes "c" with it, leaving "/a/b/d". At the root ".."
	// has nothing to remove. An empty leaf adds nothing, and an absolute leaf is refused instead
	// of replacing the path.
	const PathCase cases[] = {
		{"/a//b/./c/../d", nullptr, B_OK, "/a/b/d"},
		{"/a/b/", nullptr, B_OK, "/a/b"},
		{"/", nullptr, B_OK, "/"},
		{"/..", nullptr, B_OK, "/"},
		{"//", nullptr, B_OK, "/"},
		{"/a", "b/c", B_OK, "/a/b/c"},
		{"/a", "../b", B_OK, "/b"},
		{"/a", "", B_OK, "/a"},
		{"/a", "/b", B_BAD_VALUE, nullptr},
		{"", nullptr, B_BAD_VALUE, nullptr},
		{nullptr, nullptr, B_BAD_VALUE, nullptr},
	};
	for (const PathCase& c : cases) {
		SCOPED_TRACE(std::string(c.path ? c.path : "(null)") + " + " + (c.leaf ? c.leaf : "(null)"));
		BPath path(c.path, c.leaf);
		EXPECT_EQ(path.InitCheck(), c.status);
		if (c.expected == nullptr)
			EXPECT_EQ(path.Path(), nullptr);
		else
			EXPECT_STREQ(path.Path(), c.expected);
	}
	char* cwd = getcwd(nullptr, 0);
	// When the working directory is "/" no second slash is added, otherwise the expected text
	// would start with "//".
	EXPECT_EQ(std::string(BPath("x/./y").Path()), std::string(cwd) + (strcmp(cwd, "/") ? "/" : "") + "x/y");
	free(cwd);
}

TEST(PathTest, LeafParentAndAppend)
{
	BPath path("/usr/share/mime");
	EXPECT_STREQ(path.Leaf(), "mime");
	ASSERT_EQ(path.GetParent(&path), B_OK);
	EXPECT_STREQ(path.Path(), "/usr/share");
	ASSERT_EQ(path.Append("doc"), B_OK);
	EXPECT_STREQ(path.Path(), "/usr/share/doc");

	BPath top("/usr");
	BPath root;
	ASSERT_EQ(top.GetParent(&root), B_OK);
	EXPECT_STREQ(root.Path(), "/");
	EXPECT_STREQ(root.Leaf(), "");
	BPath untouched("/keep");
	// The failed call leaves its output alone, so a caller must look at the status and not at the
	// path.
	EXPECT_EQ(root.GetParent(&untouched), B_ENTRY_NOT_FOUND);
	EXPECT_STREQ(untouched.Path(), "/keep");

	BPath empty;
	EXPECT_EQ(empty.InitCheck(), B_NO_INIT);
	EXPECT_EQ(empty.Path(), nullptr);
	EXPECT_EQ(empty.Leaf(), nullptr);
	EXPECT_NE(empty.GetParent(&root), B_OK);
	path.Unset();
	EXPECT_EQ(path.Path(), nullptr);
}

TEST_F(EntryTest, NormalizeResolvesLinksAboveTheLeaf)
{
	BPath plain((fTmp / "to-dir/x").c_str());
	EXPECT_EQ(std::string(plain.Path()), fTmp / "to-dir/x");
	// The third argument asks for the folder to be resolved on disk. "x" does not exist, which is
	// allowed for the leaf; a missing folder, as in "none/x" below, is an error.
	BPath real((fTmp / "to-dir/x").c_str(), nullptr, true);
	EXPECT_EQ(std::string(real.Path()), fTmp / "dir/x");
	// Through the link ".." is the target's parent, which the text alone cannot know.
	BPath up((fTmp / "to-dir").c_str(), "../to-file", true);
	// The last part is a link too and keeps its own name instead of becoming "file".
	EXPECT_EQ(std::string(up.Path()), fTmp / "to-file");
	BPath missing((fTmp / "none/x").c_str(), nullptr, true);
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);

	entry_ref ref;
	ASSERT_EQ(get_ref_for_path((fTmp / "to-file").c_str(), &ref), B_OK);
	BPath fromRef(&ref);
	EXPECT_EQ(std::string(fromRef.Path()), fTmp / "to-file");
}

}  // namespace

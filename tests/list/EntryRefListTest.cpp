/*
 * Tests a linked list of file references that is read through a cursor. Position 0 is a sentinel
 * without an entry, and real entries count from 1. Most tests build a list of one-letter names, so
 * that its whole content compares as a string, and Walk reads it in both directions to check the
 * links. Most calls move the cursor, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "list/EntryRefList.h"

namespace {

// Only the name differs between these refs, so tests tell entries apart by name alone.
entry_ref Ref(const char* name)
{
	return entry_ref(7, 42, name, "/pics");
}

// Gives a null entry a printable name, so that the tables can expect "(null)" like any other text.
const char* Name(const entry_ref* ref)
{
	return ref != nullptr ? ref->name.c_str() : "(null)";
}

// The entries read forwards from the sentinel, checked against the same walk backwards from
// the last node, so that a broken prev or next link shows. Leaves the cursor on the sentinel.
std::string Walk(Entry_ref_Kaedetlist& list)
{
	std::string forward, backward;
	list.GoToFirst();
	int32 steps = 0;
	while (const entry_ref* ref = list.GetNextEntry()) {
		forward += ref->name;
		// Each successful step moves the cursor by exactly one, so the first entry is read at
		// position 1.
		EXPECT_EQ(list.GetPos(), ++steps);
	}
	EXPECT_EQ(steps, list.GetEntryCount());
	list.GoToLast();
	// GetPrevEntry moves before it reads, so the last entry has to be fetched here or it would be
	// missed. In an empty list this is null and backward stays empty.
	if (const entry_ref* ref = list.GetCurrentEntry())
		backward = ref->name;
	// Inserting at the front restores forward order: "C", then "BC", then "ABC". The step onto the
	// sentinel returns null and ends the loop at position 0.
	while (const entry_ref* ref = list.GetPrevEntry())
		backward.insert(0, ref->name);
	EXPECT_EQ(list.GetPos(), 0);
	EXPECT_EQ(forward, backward);
	return forward;
}

// Makes one entry per character, in order; an empty string gives a list with only the sentinel.
std::unique_ptr<Entry_ref_Kaedetlist> ListOf(const char* names)
{
	auto list = std::make_unique<Entry_ref_Kaedetlist>();
	for (const char* c = names; *c != '\0'; c++) {
		char name[2] = {*c, '\0'};
		EXPECT_EQ(list->PutEntry(Ref(name)), B_OK);
	}
	return list;
}

TEST(EntryRefListTest, NewListHasOnlyTheSentinel)
{
	Entry_ref_Kaedetlist list;
	EXPECT_EQ(list.GetEntryCount(), 0);
	EXPECT_EQ(list.GetPos(), 0);
	EXPECT_EQ(list.GetCurrentEntry(), nullptr);
	EXPECT_EQ(list.GetNextEntry(), nullptr);
	EXPECT_EQ(list.GetPrevEntry(), nullptr);
	list.GoToLast();
	EXPECT_EQ(list.GetPos(), 0);
	EXPECT_EQ(list.GetCurrentEntry(), nullptr);
	// DeleteEntry returns 1 when there is nothing to delete and 0 when it removed an entry.
	EXPECT_EQ(list.DeleteEntry(), 1);
	EXPECT_TRUE(list.GoToPos(0));
	EXPECT_FALSE(list.GoToPos(1));
	EXPECT_EQ(list.GetEntry(0), nullptr);
}

TEST(EntryRefListTest, WalkingBothWaysAndOffTheEnds)
{
	auto list = ListOf("ABC");
	EXPECT_EQ(list->GetPos(), 0);  // appending never moves the cursor
	list->GoToFirst();
	EXPECT_STREQ(Name(list->GetNextEntry()), "A");
	EXPECT_STREQ(Name(list->GetNextEntry()), "B");
	EXPECT_STREQ(Name(list->GetNextEntry()), "C");
	EXPECT_EQ(list->GetPos(), 3);
	// Asked twice, because running off the end must leave the cursor on the last entry however
	// often it happens.
	EXPECT_EQ(list->GetNextEntry(), nullptr);
	EXPECT_EQ(list->GetNextEntry(), nullptr);
	EXPECT_STREQ(Name(list->GetCurrentEntry()), "C");
	EXPECT_EQ(list->GetPos(), 3);

	list->GoToFirst();
	EXPECT_STREQ(Name(list->GetNextEntry()), "A");
	EXPECT_EQ(list->GetPrevEntry(), nullptr);  // onto the sentinel
	EXPECT_EQ(list->GetPos(), 0);
	EXPECT_EQ(list->GetPrevEntry(), nullptr);  // already there
	EXPECT_EQ(list->GetPos(), 0);
	EXPECT_EQ(list->GetCurrentEntry(), nullptr);
	EXPECT_STREQ(Name(list->GetNextEntry()), "A");
	EXPECT_EQ(list->GetPos(), 1);

	list->GoToLast();
	EXPECT_STREQ(Name(list->GetCurrentEntry()), "C");
	EXPECT_EQ(list->GetPos(), 3);
	EXPECT_STREQ(Name(list->GetPrevEntry()), "B");
	EXPECT_EQ(list->GetPos(), 2);
}

TEST(EntryRefListTest, GoToPosAndGetEntry)
{
	auto list = ListOf("ABC");
	// A failed move must leave the cursor at start, so end equals start in the rows where ok is
	// false.
	struct {
		int32 start, target;
		bool ok;
		int32 end;
		const char* current;
	} cases[] = {
		{1, 4, false, 1, "A"},
		{2, -1, false, 2, "B"},
		{3, INT32_MIN, false, 3, "C"},
		{3, 0, true, 0, "(null)"},
		{0, 3, true, 3, "C"},
		{3, 1, true, 1, "A"},
		{2, 2, true, 2, "B"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.target));
		// All rows share one list, so each sets its own starting position first.
		ASSERT_TRUE(list->GoToPos(c.start));
		EXPECT_EQ(list->GoToPos(c.target), c.ok);
		EXPECT_EQ(list->GetPos(), c.end);
		EXPECT_STREQ(Name(list->GetCurrentEntry()), c.current);
	}
	// Null alone does not tell success from failure here: GetEntry(0) does move to the sentinel,
	// while GetEntry(9) below moves nothing. The position and current entry show which happened.
	EXPECT_EQ(list->GetEntry(0), nullptr);
	EXPECT_EQ(list->GetPos(), 0);
	EXPECT_STREQ(Name(list->GetEntry(2)), "B");
	EXPECT_STREQ(Name(list->GetCurrentEntry()), "B");
	EXPECT_EQ(list->GetEntry(9), nullptr);
	EXPECT_STREQ(Name(list->GetCurrentEntry()), "B");  // a failed GetEntry stays put
}

TEST(EntryRefListTest, DeleteMovesToTheNextOrTheNewLast)
{
	// Deleting position 2 of "ABC" lets C slide into position 2, where the cursor stays. Deleting
	// position 3 leaves nothing to slide in, so the cursor drops to B at position 2.
	struct {
		const char* names;
		int32 at;
		const char* after;
		int32 pos;
		const char* current;
	} cases[] = {
		{"ABC", 2, "AC", 2, "C"},
		{"ABC", 1, "BC", 1, "B"},
		{"ABC", 3, "AB", 2, "B"},
		{"A", 1, "", 0, "(null)"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.names) + " without " + std::to_string(c.at));
		auto list = ListOf(c.names);
		ASSERT_TRUE(list->GoToPos(c.at));
		EXPECT_EQ(list->DeleteEntry(), 0);
		// Position and current entry are checked before Walk, which moves the cursor.
		EXPECT_EQ(list->GetPos(), c.pos);
		EXPECT_STREQ(Name(list->GetCurrentEntry()), c.current);
		EXPECT_EQ(list->GetEntryCount(), int32(strlen(c.after)));
		EXPECT_EQ(Walk(*list), c.after);
		// The new last node takes the next entry after it.
		list->PutEntry(Ref("Z"));
		EXPECT_EQ(Walk(*list), std::string(c.after) + "Z");
		list->GoToLast();
		EXPECT_STREQ(Name(list->GetCurrentEntry()), "Z");
	}
	auto list = ListOf("AB");
	list->GoToFirst();
	EXPECT_EQ(list->DeleteEntry(), 1);  // nothing under the cursor
	EXPECT_EQ(Walk(*list), "AB");
	list->GoToLast();
	EXPECT_EQ(list->DeleteEntry(), 0);
	// No move is needed in between: deleting B left the cursor on A, the new last entry.
	EXPECT_EQ(list->DeleteEntry(), 0);
	EXPECT_EQ(list->DeleteEntry(), 1);  // emptied: the cursor ended on the sentinel
	EXPECT_EQ(list->GetEntryCount(), 0);
	EXPECT_EQ(Walk(*list), "");
}

TEST(EntryRefListTest, TheListKeepsItsOwnCopies)
{
	Entry_ref_Kaedetlist list;
	{
		entry_ref ref(1, 2, "gone-soon.png", "/somewhere");
		list.PutEntry(ref);
		ref.name = "changed";
	}
	entry_ref* first = list.GetNextEntry();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->name, "gone-soon.png");
	EXPECT_EQ(first->directoryPath, "/somewhere");
	// The ref compared with is given no directory path and must still count as equal.
	EXPECT_FALSE(*first != entry_ref(1, 2, "gone-soon.png"));
	list.PutEntry(Ref("more"));
	// Compares addresses, not contents: a pointer handed out earlier must stay good while the list
	// grows.
	EXPECT_EQ(list.GetCurrentEntry(), first);  // appending moves no copy
}

}  // namespace

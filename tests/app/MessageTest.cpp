// Fields of a message: adding, finding, replacing, removing and asking about them.
#include <gtest/gtest.h>

#include <cstring>

#include "app/Message.h"
#include "support/AppDefs.h"

namespace {

// Four fields of four types with one item each, built afresh on every call, so a test may change
// what it gets.
BMessage SettingsLike()
{
	BMessage message(FourCC("sett"));
	message.AddInt8("scale_mode", 2);
	message.AddFloat("scale_value", 1.5f);
	message.AddRect("window_size", BRect(3, 22, 400, 400));
	message.AddBool("pop_panel", true);
	return message;
}

}  // namespace

TEST(MessageFields, FindReturnsWhatWasAdded)
{
	BMessage message = SettingsLike();
	// mode, factor and pop start with values other than the stored ones, so a Find that reports
	// B_OK without writing is caught.
	int8 mode = 0;
	float factor = 0;
	BRect frame;
	bool pop = false;
	EXPECT_EQ(message.FindInt8("scale_mode", &mode), B_OK);
	EXPECT_EQ(message.FindFloat("scale_value", &factor), B_OK);
	EXPECT_EQ(message.FindRect("window_size", &frame), B_OK);
	EXPECT_EQ(message.FindBool("pop_panel", &pop), B_OK);
	EXPECT_EQ(mode, 2);
	EXPECT_EQ(factor, 1.5f);
	EXPECT_EQ(frame, BRect(3, 22, 400, 400));
	EXPECT_TRUE(pop);
}

// Goes through the ways a Find can fail and checks that the destination kept its content, which
// lets a caller preset a default.
TEST(MessageFields, FailedFindLeavesDestinationUntouched)
{
	BMessage message = SettingsLike();
	// Holds a single item, so index 1 is the first one out of range.
	message.AddInt32("count", 1);
	struct Case {
		const char* name;
		int32 index;
		status_t expected;
	} cases[] = {
		{"absent", 0, B_NAME_NOT_FOUND},
		{"scale_mode", 0, B_BAD_TYPE},  // held as int8, asked as int32
		{"count", 1, B_BAD_INDEX},
		{"count", -1, B_BAD_INDEX},
		{nullptr, 0, B_BAD_VALUE},
	};
	for (const Case& c : cases) {
		int32 value = 77;
		// One case has a null name, which must not be streamed as a char pointer.
		EXPECT_EQ(message.FindInt32(c.name, c.index, &value), c.expected) << (c.name ? c.name : "NULL");
		EXPECT_EQ(value, 77) << (c.name ? c.name : "NULL");
	}
	const char* text = "kept";
	EXPECT_EQ(message.FindString("scale_value", &text), B_BAD_TYPE);
	EXPECT_STREQ(text, "kept");
	BRect frame(1, 2, 3, 4);
	EXPECT_EQ(message.FindRect("pop_panel", &frame), B_BAD_TYPE);
	EXPECT_EQ(frame, BRect(1, 2, 3, 4));
	entry_ref ref(5, 6, "leaf", "/dir");
	EXPECT_EQ(message.FindRef("refs", &ref), B_NAME_NOT_FOUND);
	EXPECT_EQ(ref.name, "leaf");
	// A message as destination has a what and fields to lose; FindMessage may not empty it before
	// it knows that it will succeed.
	BMessage nested(FourCC("keep"));
	nested.AddInt32("x", 1);
	EXPECT_EQ(message.FindMessage("scale_mode", &nested), B_BAD_TYPE);
	EXPECT_EQ(nested.what, uint32(FourCC("keep")));
	EXPECT_TRUE(nested.HasInt32("x"));
}

TEST(MessageFields, AddDataRefusesNameHeldUnderAnotherType)
{
	BMessage message;
	ASSERT_EQ(message.AddInt32("value", 7), B_OK);
	float f = 1.0f;
	// A float and an int32 both take four bytes, so the size gives no hint and the refusal has to
	// come from the type.
	EXPECT_EQ(message.AddData("value", B_FLOAT_TYPE, &f, sizeof(f), true, 1), B_BAD_TYPE);
	EXPECT_EQ(message.AddFloat("value", 1.0f), B_BAD_TYPE);
	EXPECT_EQ(message.AddString("value", "text"), B_BAD_TYPE);
	type_code type = 0;
	int32 count = 0;
	// The three refused adds must leave the field as it was: one int32.
	ASSERT_EQ(message.GetInfo("value", &type, &count), B_OK);
	EXPECT_EQ(type, B_INT32_TYPE);
	EXPECT_EQ(count, 1);
	int32 more = 8;
	// The same name with its own type appends, so the count goes from 1 to 2.
	EXPECT_EQ(message.AddData("value", B_INT32_TYPE, &more, sizeof(more)), B_OK);
	ASSERT_EQ(message.GetInfo("value", &type, &count), B_OK);
	EXPECT_EQ(count, 2);
}

TEST(MessageFields, AddDataChecksItemsOfKnownTypes)
{
	BMessage message;
	// Eight bytes wide, where an int32 item must have four.
	int64 wide = 1;
	EXPECT_EQ(message.AddData("n", B_INT32_TYPE, &wide, sizeof(wide)), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("s", B_STRING_TYPE, "abc", 3), B_BAD_DATA);  // no terminating NUL
	EXPECT_EQ(message.AddData("r", B_REF_TYPE, "junk", 4), B_BAD_DATA);
	EXPECT_EQ(message.AddData("m", B_MESSAGE_TYPE, "junk", 4), B_BAD_DATA);
	// B_ANY_TYPE is a wildcard for asking, as in GetInfo and HasData; no item can be stored under
	// it.
	EXPECT_EQ(message.AddData("any", B_ANY_TYPE, "x", 1), B_BAD_TYPE);
	EXPECT_EQ(message.AddData("", B_RAW_TYPE, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("n", B_INT32_TYPE, &wide, -1), B_BAD_VALUE);
	// A refused add may not leave an empty field behind under its name.
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, "ab", 2), B_OK);
	EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, "", 0), B_OK);  // raw items may be empty
	// The length includes the terminating NUL: 4 for "abc", where 3 was refused above.
	EXPECT_EQ(message.AddData("s", B_STRING_TYPE, "abc", 4), B_OK);
}

TEST(MessageFields, GetInfoByIndexWalksFieldsInInsertionOrder)
{
	BMessage message;
	message.AddInt32("b", 1);
	message.AddString("a", "x");
	message.AddInt32("c", 2);
	message.AddInt32("c", 3);
	message.AddInt32("b", 4);  // an existing name keeps its place

	const char* expectedNames[] = {"b", "a", "c"};
	// The two items of "b" were added first and last, yet they count as one field in first place.
	int32 expectedCounts[] = {2, 1, 2};
	for (int32 i = 0; i < 3; i++) {
		// Declared inside the loop, so a value from the previous field cannot pass for one that
		// GetInfo did not set.
		char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
		EXPECT_STREQ(name, expectedNames[i]);
		EXPECT_EQ(count, expectedCounts[i]);
	}
	char* name = nullptr;
	type_code type = 0;
	EXPECT_EQ(message.GetInfo(B_ANY_TYPE, 3, &name, &type), B_BAD_INDEX);

	// By type: only the fields of that type count.
	const char* typedName = nullptr;
	// The index counts matching fields only: "b" is 0 and "c" is 1, although "c" has place 2 among
	// all fields.
	ASSERT_EQ(message.GetInfo(B_INT32_TYPE, 1, &typedName, &type), B_OK);
	EXPECT_STREQ(typedName, "c");
	EXPECT_EQ(message.GetInfo(B_INT32_TYPE, 2, &typedName, &type), B_BAD_INDEX);
	// No float field exists, which is a type error. Going past the last int32 field, as above, is
	// an index error.
	EXPECT_EQ(message.GetInfo(B_FLOAT_TYPE, 0, &typedName, &type), B_BAD_TYPE);
	EXPECT_EQ(message.CountNames(B_INT32_TYPE), 2);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 3);

	BMessage empty;
	// With B_ANY_TYPE there is no type to miss, so an empty message gives the index error.
	EXPECT_EQ(empty.GetInfo(B_ANY_TYPE, 0, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(empty.GetInfo("b", &type), B_NAME_NOT_FOUND);
}

TEST(MessageFields, ReplaceAndHasDataFollowNameTypeAndIndex)
{
	BMessage message;
	message.AddInt32("v", 1);
	message.AddInt32("v", 2);
	EXPECT_EQ(message.ReplaceInt32("v", 1, 20), B_OK);
	// Index 2 is one past the end. Replacing never appends here, and the absent name "w" below
	// gets no field either.
	EXPECT_EQ(message.ReplaceInt32("v", 2, 30), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceFloat("v", 1.0f), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceInt32("w", 1), B_NAME_NOT_FOUND);
	int32 value = 0;
	ASSERT_EQ(message.FindInt32("v", 1, &value), B_OK);
	EXPECT_EQ(value, 20);

	EXPECT_TRUE(message.HasData("v", B_INT32_TYPE, 1));
	EXPECT_FALSE(message.HasData("v", B_INT32_TYPE, 2));
	EXPECT_FALSE(message.HasData("v", B_FLOAT_TYPE, 0));
	EXPECT_TRUE(message.HasData("v", B_ANY_TYPE, 0));

	int32 raw = 40;
	EXPECT_EQ(message.ReplaceData("v", B_INT32_TYPE, 0, &raw, sizeof(raw)), B_OK);
	// Two bytes are half an int32, so the call is refused and the item still reads 40.
	EXPECT_EQ(message.ReplaceData("v", B_INT32_TYPE, 0, &raw, 2), B_BAD_VALUE);
	ASSERT_EQ(message.FindInt32("v", &value), B_OK);
	EXPECT_EQ(value, 40);

	message.AddString("s", "short");
	// The new text needs 21 bytes with its NUL and the old one 6, so an item may grow when it is
	// replaced.
	EXPECT_EQ(message.ReplaceString("s", "a much longer string"), B_OK);
	const char* text = nullptr;
	ASSERT_EQ(message.FindString("s", &text), B_OK);
	EXPECT_STREQ(text, "a much longer string");
}

TEST(MessageFields, RemovingItemsAndNames)
{
	BMessage message;
	message.AddInt32("v", 1);
	message.AddInt32("v", 2);
	message.AddString("s", "x");
	// Removing closes the gap: the 2 moves from index 1 to index 0, and index 1 is then out of
	// range.
	EXPECT_EQ(message.RemoveData("v", 0), B_OK);
	int32 value = 0;
	ASSERT_EQ(message.FindInt32("v", &value), B_OK);
	EXPECT_EQ(value, 2);
	EXPECT_EQ(message.RemoveData("v", 1), B_BAD_INDEX);
	EXPECT_EQ(message.RemoveData("v", 0), B_OK);  // the last item takes the field with it
	type_code type;
	EXPECT_EQ(message.GetInfo("v", &type), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName("s"), B_OK);
	EXPECT_EQ(message.RemoveName("s"), B_NAME_NOT_FOUND);
	EXPECT_TRUE(message.IsEmpty());

	BMessage full = SettingsLike();
	// Drops the fields only; the what stays.
	full.MakeEmpty();
	EXPECT_TRUE(full.IsEmpty());
	EXPECT_EQ(full.what, uint32(FourCC("sett")));
}

// Copy construction and assignment are separate paths, so each result gets a change of its own,
// and the original must show neither.
TEST(MessageFields, CopiesAreIndependent)
{
	BMessage original = SettingsLike();
	original.AddString("name", "first");
	BMessage copy(original);
	BMessage assigned;
	assigned = original;
	copy.ReplaceString("name", "changed");
	assigned.RemoveName("name");
	const char* name = nullptr;
	ASSERT_EQ(original.FindString("name", &name), B_OK);
	EXPECT_STREQ(name, "first");
	EXPECT_TRUE(copy.IsSameAs(copy));
	EXPECT_FALSE(copy.IsSameAs(original));
	EXPECT_EQ(assigned.what, original.what);
	EXPECT_FALSE(assigned.HasString("name"));
}

TEST(MessageFields, NestedMessagesAndRefs)
{
	BMessage inner(FourCC("innr"));
	inner.AddString("label", "deep");
	BMessage outer;
	ASSERT_EQ(outer.AddMessage("child", &inner), B_OK);
	inner.AddInt32("later", 1);  // the field holds the message as it was when added
	BMessage found;
	ASSERT_EQ(outer.FindMessage("child", &found), B_OK);
	EXPECT_EQ(found.what, uint32(FourCC("innr")));
	EXPECT_FALSE(found.HasInt32("later"));

	entry_ref ref(3, 99, "picture.png", "/home/user/pictures");
	ASSERT_EQ(outer.AddRef("refs", &ref), B_OK);
	entry_ref back;
	ASSERT_EQ(outer.FindRef("refs", &back), B_OK);
	EXPECT_EQ(back, ref);
	// Checked beside ==, so the test does not depend on whether that operator compares
	// directoryPath.
	EXPECT_EQ(back.directoryPath, ref.directoryPath);
}

TEST(MessageFields, NestingDeeperThanTheCapIsRefused)
{
	BMessage message(FourCC("leaf"));
	int32 depth = 0;
	// Each pass wraps the message once more. If the cap were 3, the passes at depth 0, 1 and 2
	// would succeed and the one at 3 would break off, leaving depth at 3. The bound of two above
	// the cap ends the loop even when nothing is refused, and the check after it then fails.
	for (; depth < BMessage::kMaxNestingDepth + 2; depth++) {
		BMessage wrapper(FourCC("wrap"));
		if (wrapper.AddMessage("inner", &message) != B_OK)
			break;
		// Reached only after a successful add, so at the break message still holds the deepest
		// nest that was accepted.
		message = wrapper;
	}
	EXPECT_EQ(depth, BMessage::kMaxNestingDepth);
	// Whatever could be built flattens and reads back.
	std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
	// Reading has to allow the depth that adding allows, or a message could be written and not
	// read back.
	ASSERT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	BMessage back;
	EXPECT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
	EXPECT_TRUE(back.IsSameAs(message));
}

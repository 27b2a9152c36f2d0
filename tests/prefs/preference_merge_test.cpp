// How Load merges what is stored over the caller's fields, and what every transfer leaves.
#include "PrefsFixture.h"

#include <cstring>

namespace {

class PreferenceMerge : public PrefsFixture {};

}  // namespace

// A stored item replaces the item of the same name, type and index; items the object lacks are
// appended; a name held under another type stays as it was; fields not stored keep their value.
TEST_F(PreferenceMerge, StoredItemsOverTheDefaults)
{
	{
		Preference stored(nullptr);
		stored.AddInt32("list", 1);
		stored.AddInt32("list", 2);
		stored.AddString("typed", "text");
		stored.AddFloat("only_stored", 2.5f);
		stored.AddRect("frame", BRect(10, 20, 30, 40));
		ASSERT_EQ(stored.Save(), B_OK);
	}
	Preference pref(nullptr);
	pref.AddInt32("list", 9);
	pref.AddInt32("typed", 5);
	pref.AddBool("only_default", true);
	pref.AddRect("frame", BRect(3, 22, 400, 400));
	ASSERT_EQ(pref.Load(), B_OK);

	struct Int32Item {
		const char* name;
		int32 index;
		int32 expected;
	};
	for (const Int32Item& item : {Int32Item{"list", 0, 1}, Int32Item{"list", 1, 2}, Int32Item{"typed", 0, 5}}) {
		SCOPED_TRACE(item.name);
		int32 value = 0;
		EXPECT_EQ(pref.FindInt32(item.name, item.index, &value), B_OK);
		EXPECT_EQ(value, item.expected);
	}
	const char* text = nullptr;
	EXPECT_NE(pref.FindString("typed", &text), B_OK);
	float stored = 0;
	EXPECT_EQ(pref.FindFloat("only_stored", &stored), B_OK);
	EXPECT_EQ(stored, 2.5f);
	bool kept = false;
	EXPECT_EQ(pref.FindBool("only_default", &kept), B_OK);
	EXPECT_TRUE(kept);
	BRect frame;
	EXPECT_EQ(pref.FindRect("frame", &frame), B_OK);
	EXPECT_EQ(frame, BRect(10, 20, 30, 40));
}

// Whatever the call and whatever the source held, no transfer field survives it and `what` is
// the last request.
TEST_F(PreferenceMerge, TransferFieldsNeverOutliveTheCall)
{
	struct Step {
		const char* name;
		uint32 code;
	};
	for (const char* id : {static_cast<const char*>(nullptr), "viewer"}) {
		for (Step step : {Step{"Use", kPrefUse}, Step{"Save", kPrefSave}, Step{"Load", kPrefLoad}}) {
			SCOPED_TRACE(std::string(step.name) + (id != nullptr ? " with id" : ""));
			Preference pref(id);
			pref.AddInt32("value", 7);
			status_t status = step.code == kPrefUse ? pref.Use() : step.code == kPrefSave ? pref.Save() : pref.Load();
			EXPECT_EQ(status, B_OK);
			EXPECT_FALSE(pref.HasString(kPrefUserField));
			EXPECT_FALSE(pref.HasString(kPrefIdField));
			EXPECT_EQ(pref.what, step.code);
			EXPECT_EQ(pref.CountNames(B_ANY_TYPE), 1);
		}
	}
}

// The stored message carries the user, "<Mr.X>" without $USER, and the identifier only when
// there is one; the file name follows them.
TEST_F(PreferenceMerge, UserAndIdentifierInTheStoredRecord)
{
	struct Case {
		const char* user;  // nullptr: $USER unset
		const char* id;
		const char* file;
		const char* storedUser;
	};
	const Case cases[] = {
		{nullptr, nullptr, "pref0:<Mr.X>:(none)", "<Mr.X>"},
		{"ann", "viewer", "pref0:ann:viewer", "ann"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		gptest::ScopedEnv user("USER", c.user);
		Preference pref(c.id);
		pref.AddInt32("value", 1);
		ASSERT_EQ(pref.Save(), B_OK);
		BMessage stored;
		ASSERT_TRUE(ReadMessage(PermanentFile(c.file), &stored));
		EXPECT_EQ(stored.what, kPrefSave);
		const char* storedUser = nullptr;
		EXPECT_EQ(stored.FindString(kPrefUserField, &storedUser), B_OK);
		EXPECT_STREQ(storedUser, c.storedUser);
		EXPECT_EQ(stored.HasString(kPrefIdField), c.id != nullptr);
	}
}

TEST_F(PreferenceMerge, EmptySourceLeavesTheObjectAndSucceeds)
{
	Preference(nullptr).Save();  // a record with no settings at all
	EXPECT_EQ(LoadValue(), 0);
}

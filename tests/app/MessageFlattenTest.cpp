// The flattened form: every type survives the round trip, the bytes are fixed, and bytes that
// are not a message are refused without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "app/Message.h"
#include "support/AppDefs.h"
#include "support/DataIO.h"

namespace {

// Sizes the buffer from FlattenedSize() alone, so B_OK from Flatten also shows that the announced
// size is enough. The check is an EXPECT because gtest's ASSERT macros return without a value,
// which a function returning a vector cannot do.
std::vector<char> Flat(const BMessage& message)
{
	std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
	EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	return bytes;
}

// One item of each type, as the typed calls add and find them.
struct TypeCase {
	const char* label;
	// Adds one item under the name "f"; a second call on the same message appends another item to
	// that field.
	std::function<status_t(BMessage&)> add;
	// True when the first item of "f" reads back as it was added. The own type is only checked for
	// presence.
	std::function<bool(const BMessage&)> readsBack;
};

std::vector<TypeCase> AllTypes()
{
	// The lambdas capture nested and ref by value, since they run after this function has returned
	// and its locals are gone.
	BMessage nested(FourCC("nest"));
	nested.AddString("inner", "value");
	entry_ref ref(12, 345678, "a picture.jpg", "/home/u/Pictures");
	// Several values show a lost sign or width: 250 taken for an int8 would read as -6, and 60000
	// taken for an int16 as -5536.
	return {
		{"int8", [](BMessage& m) { return m.AddInt8("f", -5); },
			[](const BMessage& m) { int8 v = 0; return m.FindInt8("f", &v) == B_OK && v == -5; }},
		{"uint8", [](BMessage& m) { return m.AddUInt8("f", 250); },
			[](const BMessage& m) { uint8 v = 0; return m.FindUInt8("f", &v) == B_OK && v == 250; }},
		{"int16", [](BMessage& m) { return m.AddInt16("f", -30000); },
			[](const BMessage& m) { int16 v = 0; return m.FindInt16("f", &v) == B_OK && v == -30000; }},
		{"uint16", [](BMessage& m) { return m.AddUInt16("f", 60000); },
			[](const BMessage& m) { uint16 v = 0; return m.FindUInt16("f", &v) == B_OK && v == 60000; }},
		{"int32", [](BMessage& m) { return m.AddInt32("f", -2000000000); },
			[](const BMessage& m) { int32 v = 0; return m.FindInt32("f", &v) == B_OK && v == -2000000000; }},
		{"uint32", [](BMessage& m) { return m.AddUInt32("f", 0xDEADBEEF); },
			[](const BMessage& m) { uint32 v = 0; return m.FindUInt32("f", &v) == B_OK && v == 0xDEADBEEF; }},
		{"int64", [](BMessage& m) { return m.AddInt64("f", INT64_MIN + 1); },
			[](const BMessage& m) { int64 v = 0; return m.FindInt64("f", &v) == B_OK && v == INT64_MIN + 1; }},
		{"uint64", [](BMessage& m) { return m.AddUInt64("f", UINT64_MAX); },
			[](const BMessage& m) { uint64 v = 0; return m.FindUInt64("f", &v) == B_OK && v == UINT64_MAX; }},
		{"float", [](BMessage& m) { return m.AddFloat("f", 0.1f); },
			[](const BMessage& m) { float v = 0; return m.FindFloat("f", &v) == B_OK && v == 0.1f; }},
		{"double", [](BMessage& m) { return m.AddDouble("f", -1e300); },
			[](const BMessage& m) { double v = 0; return m.FindDouble("f", &v) == B_OK && v == -1e300; }},
		{"bool", [](BMessage& m) { return m.AddBool("f", true); },
			[](const BMessage& m) { bool v = false; return m.FindBool("f", &v) == B_OK && v; }},
		{"string", [](BMessage& m) { return m.AddString("f", "h\xC3\xA9llo"); },
			[](const BMessage& m) { const char* v = nullptr; return m.FindString("f", &v) == B_OK && !strcmp(v, "h\xC3\xA9llo"); }},
		{"empty string", [](BMessage& m) { return m.AddString("f", ""); },
			[](const BMessage& m) { const char* v = nullptr; return m.FindString("f", &v) == B_OK && v[0] == '\0'; }},
		{"rect", [](BMessage& m) { return m.AddRect("f", BRect(50, 60, 450, 360)); },
			[](const BMessage& m) { BRect v; return m.FindRect("f", &v) == B_OK && v == BRect(50, 60, 450, 360); }},
		{"point", [](BMessage& m) { return m.AddPoint("f", BPoint(-1.5f, 2.25f)); },
			[](const BMessage& m) { BPoint v; return m.FindPoint("f", &v) == B_OK && v == BPoint(-1.5f, 2.25f); }},
		{"ref", [ref](BMessage& m) { return m.AddRef("f", &ref); },
			[ref](const BMessage& m) { entry_ref v; return m.FindRef("f", &v) == B_OK && v == ref && v.directoryPath == ref.directoryPath; }},
		{"message", [nested](BMessage& m) { return m.AddMessage("f", &nested); },
			[](const BMessage& m) {
				BMessage v;
				const char* s = nullptr;
				// The order of the chain matters: s is null until FindString succeeds, so strcmp
				// has to come last.
				return m.FindMessage("f", &v) == B_OK && v.what == uint32(FourCC("nest")) && v.FindString("inner", &s) == B_OK
					&& !strcmp(s, "value");
			}},
		{"raw", [](BMessage& m) { return m.AddData("f", B_RAW_TYPE, "\0\1\2", 3, false); },
			[](const BMessage& m) {
				const void* d = nullptr;
				ssize_t n = 0;
				// The data begins with a zero byte, so its length is compared on its own and the
				// content with memcmp. A string comparison would stop at the first byte.
				return m.FindData("f", B_RAW_TYPE, &d, &n) == B_OK && n == 3 && !memcmp(d, "\0\1\2", 3);
			}},
		{"own type", [](BMessage& m) { return m.AddData("f", FourCC("MINE"), "xyz", 3, false); },
			[](const BMessage& m) { return m.HasData("f", FourCC("MINE")); }},
	};
}

}  // namespace

// Takes each type through a buffer and through a stream. readsBack looks at the first item only;
// IsSameAs against the source message covers the second one too.
TEST(MessageFlatten, EveryTypeSurvivesBufferAndStream)
{
	for (const TypeCase& c : AllTypes()) {
		BMessage message(FourCC("type"));
		ASSERT_EQ(c.add(message), B_OK) << c.label;
		ASSERT_EQ(c.add(message), B_OK) << c.label;  // and a second item of it
		std::vector<char> bytes = Flat(message);

		BMessage fromBuffer;
		ASSERT_EQ(fromBuffer.Unflatten(bytes.data(), bytes.size()), B_OK) << c.label;
		EXPECT_TRUE(c.readsBack(fromBuffer)) << c.label;
		EXPECT_TRUE(fromBuffer.IsSameAs(message)) << c.label;

		BMallocIO stream;
		ssize_t written = 0;
		ASSERT_EQ(message.Flatten(&stream, &written), B_OK) << c.label;
		// The buffer form is the reference here: both ways of flattening have to give the same
		// length.
		EXPECT_EQ(size_t(written), bytes.size()) << c.label;
		// Writing left the position at the end of the stream, so without this Unflatten would find
		// nothing to read.
		stream.Seek(0);
		BMessage fromStream;
		ASSERT_EQ(fromStream.Unflatten(&stream), B_OK) << c.label;
		EXPECT_TRUE(fromStream.IsSameAs(message)) << c.label;
	}
}

TEST(MessageFlatten, BytesAreFixedLittleEndian)
{
	BMessage message(FourCC("sett"));
	message.AddInt32("n", 0x01020304);
	// The header takes 16 bytes, the what included, and is not part of the body size. The 25 body
	// bytes are 4 for the field count, 4 type, 4 name length, 1 name, 4 item count, 4 item size
	// and 4 data, which makes 41 in all. The name is stored by length, without a NUL.
	const unsigned char expected[] = {
		'G', 'P', 'M', 'g', 1, 0, 0, 0,      // magic, version
		25, 0, 0, 0,                          // body size
		't', 't', 'e', 's',                   // what FourCC("sett"), low byte first
		1, 0, 0, 0,                           // one field
		'G', 'N', 'O', 'L', 1, 0, 0, 0, 'n',  // B_INT32_TYPE FourCC("LONG"), name "n"
		1, 0, 0, 0, 4, 0, 0, 0,               // one item of four bytes
		4, 3, 2, 1,
	};
	std::vector<char> bytes = Flat(message);
	// The size is asserted first because memcmp reads sizeof(expected) bytes, which a shorter
	// vector would not hold.
	ASSERT_EQ(bytes.size(), sizeof(expected));
	EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);
}

TEST(MessageFlatten, PointersStayInTheProcess)
{
	BMessage message;
	int target = 0;
	message.AddPointer("source", &target);
	message.AddInt32("kept", 1);
	void* pointer = nullptr;
	ASSERT_EQ(message.FindPointer("source", &pointer), B_OK);
	EXPECT_EQ(pointer, &target);
	BMessage copy(message);
	ASSERT_EQ(copy.FindPointer("source", &pointer), B_OK);  // copies within the process keep it
	EXPECT_EQ(pointer, &target);

	// A pointer field does not make flattening fail: it is left out, and the other field is
	// written as usual.
	std::vector<char> bytes = Flat(message);
	BMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
	EXPECT_FALSE(back.HasPointer("source"));
	EXPECT_TRUE(back.HasInt32("kept"));

	// Bytes that claim to hold a pointer are refused: rewrite the kept field's type code.
	size_t at = 0;
	// With the pointer field left out, the match is the type code of "kept" at offset 20, after 16
	// header bytes and 4 for the field count. Without a match, at ends as size - 3, so the
	// ASSERT_LT below stops the test before memcpy could write past the end.
	for (; at + 4 <= bytes.size(); at++) {
		if (memcmp(&bytes[at], "GNOL", 4) == 0)
			break;
	}
	ASSERT_LT(at + 4, bytes.size());
	// Both codes are four bytes long, so the lengths and offsets in the rest of the data still
	// hold.
	memcpy(&bytes[at], "RTNP", 4);  // B_POINTER_TYPE FourCC("PNTR"), low byte first
	BMessage forged;
	EXPECT_EQ(forged.Unflatten(bytes.data(), bytes.size()), B_BAD_DATA);
}

TEST(MessageFlatten, EveryTruncationIsRefusedAndLeavesTheMessage)
{
	BMessage message(FourCC("full"));
	for (const TypeCase& c : AllTypes()) {
		// Each case gets a message of its own because all of them use the name "f", and one name
		// cannot hold items of different types. It also makes the cuts fall inside nested
		// messages.
		BMessage one(FourCC("one "));
		c.add(one);
		message.AddMessage(c.label, &one);
	}
	message.AddString("name", "value");
	BMessage nested(FourCC("nest"));
	nested.AddInt64("n", 1);
	message.AddMessage("child", &nested);
	std::vector<char> bytes = Flat(message);
	// Ends one byte short of the full size, since the complete bytes are a valid message. The
	// target is built anew for each length, so a change made by one failure cannot hide behind
	// another.
	for (size_t length = 0; length < bytes.size(); length++) {
		BMessage target(FourCC("keep"));
		target.AddInt32("x", 1);
		EXPECT_EQ(target.Unflatten(bytes.data(), length), B_BAD_DATA) << length;
		// A refused read may change neither the what nor the fields, so the caller still has its
		// old message.
		EXPECT_EQ(target.what, uint32(FourCC("keep")));
		EXPECT_TRUE(target.HasInt32("x"));
		BMemoryIO stream(bytes.data(), length);
		// The stream form only has to fail here; the exact error code is checked for the buffer
		// form alone.
		EXPECT_NE(target.Unflatten(&stream), B_OK) << length;
	}
}

TEST(MessageFlatten, CorruptedBytesNeverCrashAndRoundTripWhenAccepted)
{
	BMessage message(FourCC("full"));
	message.AddString("a", "text");
	message.AddInt32("b", 5);
	message.AddInt32("b", 6);
	BMessage nested(FourCC("nest"));
	nested.AddRect("r", BRect(1, 2, 3, 4));
	message.AddMessage("c", &nested);
	const std::vector<char> original = Flat(message);

	// The fixed seed gives the same 5000 inputs on each run, so a failure can be repeated.
	std::mt19937 random(1234);
	for (int round = 0; round < 5000; round++) {
		std::vector<char> bytes = original;
		// Gives 1 to 4 writes. Two of them may hit the same position, or put back the byte that
		// was there, so a round can end with the original bytes, which are then accepted.
		int flips = 1 + int(random() % 4);
		for (int i = 0; i < flips; i++)
			bytes[random() % bytes.size()] = char(random());
		BMessage back;
		// Being refused is a good outcome too. A changed byte inside a value, such as the 5 in
		// "b", still leaves a well-formed message, and only accepted input goes on to the second
		// check.
		if (back.Unflatten(bytes.data(), bytes.size()) == B_OK) {
			// Whatever is accepted is a message whose own form reads back the same.
			std::vector<char> again = Flat(back);
			BMessage twice;
			ASSERT_EQ(twice.Unflatten(again.data(), again.size()), B_OK);
			// Compared with back and not with the original message, because accepted bytes may
			// carry changed values.
			EXPECT_TRUE(twice.IsSameAs(back));
		}
	}
}

TEST(MessageFlatten, ForgedCountsAndSizesAreRefused)
{
	// Writes the 16 header bytes with the body size low byte first, so 21 becomes 21, 0, 0, 0. The
	// size counts what follows the what; each case appends exactly that many bytes, so the
	// declared size itself is never the fault.
	auto header = [](uint32 bodySize) {
		std::vector<unsigned char> bytes = {'G', 'P', 'M', 'g', 1, 0, 0, 0};
		for (int i = 0; i < 4; i++)
			bytes.push_back(uint8(bodySize >> (8 * i)));
		bytes.insert(bytes.end(), {0, 0, 0, 0});  // what
		return bytes;
	};
	struct Case {
		const char* label;
		std::vector<unsigned char> bytes;
	};
	std::vector<Case> cases;
	// A field count far above what the body could hold.
	auto manyFields = header(4);
	// Declares 4294967295 fields with no byte left after the count.
	manyFields.insert(manyFields.end(), {0xff, 0xff, 0xff, 0xff});
	cases.push_back({"field count", manyFields});
	// An item count far above what is left.
	auto manyItems = header(4 + 4 + 4 + 1 + 4 + 4);
	// The 21 body bytes end with an item count of 0x7fffffff and a single item size of 0, so
	// nothing is left for the other items.
	manyItems.insert(manyItems.end(), {1, 0, 0, 0, 'W', 'A', 'R', 'T', 1, 0, 0, 0, 'x', 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0});
	cases.push_back({"item count", manyItems});
	// An item size beyond the end.
	auto bigItem = header(4 + 4 + 4 + 1 + 4 + 4);
	// One item that claims 0xffff, or 65535, bytes, while the body ends right after its size.
	bigItem.insert(bigItem.end(), {1, 0, 0, 0, 'W', 'A', 'R', 'T', 1, 0, 0, 0, 'x', 1, 0, 0, 0, 0xff, 0xff, 0, 0});
	cases.push_back({"item size", bigItem});
	// The same name twice.
	auto twice = header(4 + 2 * 17);
	// Each of the two fields takes 17 bytes: 4 type, 4 name length, 1 name, 4 item count and 4 for
	// the size of an item without content.
	twice.insert(twice.end(), {2, 0, 0, 0});
	for (int i = 0; i < 2; i++)
		twice.insert(twice.end(), {'W', 'A', 'R', 'T', 1, 0, 0, 0, 'x', 1, 0, 0, 0, 0, 0, 0, 0});
	cases.push_back({"duplicate name", twice});
	// Bytes after the last field.
	auto trailing = header(5);
	trailing.insert(trailing.end(), {0, 0, 0, 0, 0});
	cases.push_back({"trailing body bytes", trailing});
	// Another version.
	auto version = header(4);
	// Byte 4 is the low byte of the version, so this turns 1 into 2.
	version[4] = 2;
	version.insert(version.end(), {0, 0, 0, 0});
	cases.push_back({"version", version});

	for (const Case& c : cases) {
		BMessage message;
		EXPECT_EQ(message.Unflatten(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()), B_BAD_DATA)
			<< c.label;
	}
	// The empty message itself is fine.
	auto empty = header(4);
	// Comes from the same header() as the refused cases, which shows that their header layout is
	// not what they are refused for.
	empty.insert(empty.end(), {0, 0, 0, 0});
	BMessage message;
	EXPECT_EQ(message.Unflatten(reinterpret_cast<const char*>(empty.data()), empty.size()), B_OK);
}

// A stream that declares a huge body but then ends: Unflatten must neither reserve the declared
// size nor wait for more.
TEST(MessageFlatten, StreamWithHugeDeclaredSizeFailsCleanly)
{
	// The body size reads 67108848, but only four body bytes follow the what.
	const unsigned char bytes[] = {'G', 'P', 'M', 'g', 1, 0, 0, 0, 0xf0, 0xff, 0xff, 0x03, 0, 0, 0, 0, 0, 0, 0, 0};
	BMemoryIO within(bytes, sizeof(bytes));  // 0x03fffff0: just under the cap, truncated
	BMessage message;
	EXPECT_EQ(message.Unflatten(&within), B_BAD_DATA);

	unsigned char above[sizeof(bytes)];
	memcpy(above, bytes, sizeof(bytes));
	// Byte 11 is the top byte of the body size, which now reads 0x7ffffff0.
	above[11] = 0x7f;  // far above the cap
	BMemoryIO beyond(above, sizeof(above));
	EXPECT_EQ(message.Unflatten(&beyond), B_BAD_DATA);
}

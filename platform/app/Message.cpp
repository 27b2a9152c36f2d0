// Fields and items of a message. Every item is kept as bytes in this machine's order; the
// typed calls are thin layers over AddItem, FindItem and ReplaceItem.
#include "app/Message.h"

#include <cstring>

#include "app/MessageDelivery.h"
#include "app/MessageItems.h"
#include "app/MessengerRemote.h"
#include "support/AppDefs.h"

// Keeps a message's contents as a list of named fields, each with one type and a row of byte
// items, and converts typed values to and from those bytes. Adding and replacing end in AddItem
// and ReplaceItem, which have message_check_item judge the bytes before a field changes. Reading
// goes through LocateItem, which turns a missing name, wrong type or bad index into its error
// code. Refs and nested messages are flattened before they are stored and parsed again at every
// find. Nothing here takes a lock. Apart from the fields, a message may own a delivery, which is
// settled when the message dies.
BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 command) : what(command) {}

// Members are listed by hand because fDelivery is a unique_ptr and cannot be copied; it starts out
// null here. A new data member has to be added both here and in operator=.
BMessage::BMessage(const BMessage& other) : what(other.what), fFields(other.fFields), fIsReply(other.fIsReply) {}

// Leaves this message's own fDelivery alone: giving new contents to a message under delivery does
// not cut off the sender waiting on it.
BMessage& BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		what = other.what;
		fFields = other.fFields;
		fIsReply = other.fIsReply;
	}
	return *this;
}

// Has to be defined where MessageDelivery.h is included, since destroying fDelivery needs the full
// type and the header only declares it. A message that dies unanswered thereby still tells its
// sender.
BMessage::~BMessage()
{
	ReleaseDelivery();
}

// Ends the delivery, reporting NoReply if a channel is there and no reply went out. Afterwards
// fDelivery is null, so a second call does nothing.
void BMessage::ReleaseDelivery()
{
	if (!fDelivery)
		return;
	// Moved into a local first, so fDelivery is already empty while the channel is being called;
	// the delivery itself is freed on return.
	std::unique_ptr<message_delivery> delivery = std::move(fDelivery);
	if (delivery->channel && !delivery->replied)
		delivery->channel->NoReply(delivery->dropReason);
}

// Linear search by exact, case-sensitive name. `name` must not be null, as it is compared with a
// std::string; callers check it first. The result points into fFields and is good only until a
// field is added or removed.
const BMessage::Field* BMessage::FindField(const char* name) const
{
	for (const Field& field : fFields) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

// Reuses the const search; dropping const again is allowed because this overload runs on a
// non-const message.
BMessage::Field* BMessage::FindField(const char* name)
{
	return const_cast<Field*>(static_cast<const BMessage*>(this)->FindField(name));
}

// The one place where lookups get their error. The checks run in a fixed order, so a wrong type is
// reported before a bad index, and *found is written only on success. B_ANY_TYPE matches whatever
// type the field has.
status_t BMessage::LocateItem(const char* name, type_code type, int32 index, const Field** found) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	// With two items, 0 and 1 pass while 2 and -1 give B_BAD_INDEX. Callers rely on this and cast
	// index to size_t without testing it again.
	if (index < 0 || size_t(index) >= field->items.size())
		return B_BAD_INDEX;
	*found = field;
	return B_OK;
}

// ---- information -------------------------------------------------------------------------

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// Both outputs are optional; a caller may pass null for what it does not need.
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = int32(field->items.size());
	return B_OK;
}

// The index counts only fields that match `type`. With fields a (int32), b (string) and c (int32),
// asking for B_INT32_TYPE at index 1 finds c. An empty message asked with B_ANY_TYPE gives
// B_BAD_INDEX.
status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	// Tested first, so a negative index is B_BAD_INDEX even when no field has the type.
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (type != B_ANY_TYPE && field.type != type)
			continue;
		// Compares before counting up: `seen` is the number of matching fields passed so far,
		// which is this field's own index among them.
		if (seen++ == index) {
			if (nameFound != nullptr)
				*nameFound = field.name.c_str();
			if (typeFound != nullptr)
				*typeFound = field.type;
			if (countFound != nullptr)
				*countFound = int32(field.items.size());
			return B_OK;
		}
	}
	// No field at all of a named type is told apart from an index past the last one.
	return (seen == 0 && type != B_ANY_TYPE) ? B_BAD_TYPE : B_BAD_INDEX;
}

// Same lookup for callers holding a plain char*. The name still belongs to the field: the caller
// must not free it, and writing through it would change the name that later lookups compare with.
status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
	int32* countFound) const
{
	const char* name = nullptr;
	status_t status = GetInfo(type, index, &name, typeFound, countFound);
	if (status == B_OK && nameFound != nullptr)
		*nameFound = const_cast<char*>(name);
	return status;
}

// Counts fields, not items: a name holding three items counts once.
int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fFields) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

// Drops the fields only. `what`, the reply flag and the delivery stay, so a waiting sender is not
// told anything yet. Pointers handed out by FindData and FindString become invalid.
void BMessage::MakeEmpty()
{
	fFields.clear();
}

// Any failure of the lookup reads as false, a null name included.
bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const Field* field = nullptr;
	return LocateItem(name, type, index, &field) == B_OK;
}

// Order matters: the same fields added in another order compare as different. The reply flag is
// not compared.
bool BMessage::IsSameAs(const BMessage& other) const
{
	if (what != other.what || fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& a = fFields[i];
		const Field& b = other.fFields[i];
		// Items compare as bytes, so floats 0.0 and -0.0 differ, while two NaNs with the same bits
		// are equal.
		if (a.name != b.name || a.type != b.type || a.items != b.items)
			return false;
	}
	return true;
}

// ---- removing ----------------------------------------------------------------------------

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name == name) {
			// Erasing invalidates the iterator and shifts the later fields, so the loop must not
			// go on after it.
			fFields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// Takes an item of whatever type the field has. Later items move down: removing index 1 from 5, 6,
// 7 leaves 7 at index 1, so a loop that removes several should run from the end.
status_t BMessage::RemoveData(const char* name, int32 index)
{
	const Field* found = nullptr;
	status_t status = LocateItem(name, B_ANY_TYPE, index, &found);
	if (status != B_OK)
		return status;
	// LocateItem hands out a const field; this method is not const, so the field may be changed.
	Field* field = const_cast<Field*>(found);
	field->items.erase(field->items.begin() + index);
	// Without its items the name would still hold its type and refuse any other. Removing it lets
	// the name be added again under a new type, then at the end of the order.
	if (field->items.empty())
		return RemoveName(name);
	return B_OK;
}

// ---- raw items ---------------------------------------------------------------------------

status_t BMessage::AddItem(const char* name, type_code type, const void* data, size_t size)
{
	// Null data is accepted only for an item of zero bytes.
	if (name == nullptr || name[0] == '\0' || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	// B_ANY_TYPE is the wildcard of the lookups, so no field may be stored under it.
	if (type == B_ANY_TYPE)
		return B_BAD_TYPE;
	Field* field = FindField(name);
	if (field != nullptr && field->type != type)
		return B_BAD_TYPE;
	// Runs before a new field is made, so a refused item does not leave an empty field behind.
	status_t status = message_check_item(type, data, size, 0);
	if (status != B_OK)
		return status;
	const auto* bytes = static_cast<const uint8*>(data);
	// The address is taken after push_back, which may move the whole vector.
	if (field == nullptr) {
		fFields.push_back(Field{name, type, {}});
		field = &fFields.back();
	}
	// The bytes are copied; the caller keeps its buffer.
	field->items.emplace_back(bytes, bytes + size);
	return B_OK;
}

// Copies one item out. `value` is written only when the lookup succeeds and the stored length
// matches exactly.
status_t BMessage::FindItem(const char* name, type_code type, int32 index, void* value, size_t size) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const Field* field = nullptr;
	status_t status = LocateItem(name, type, index, &field);
	if (status != B_OK)
		return status;
	const std::vector<uint8>& item = field->items[size_t(index)];
	// Nothing is cut or padded: a 4-byte item asked for as 8 bytes is B_BAD_DATA.
	if (item.size() != size)
		return B_BAD_DATA;
	// Copied rather than read through a cast pointer, since a byte buffer promises neither the
	// type nor its alignment.
	memcpy(value, item.data(), size);
	return B_OK;
}

status_t BMessage::ReplaceItem(const char* name, type_code type, int32 index, const void* data, size_t size)
{
	if (data == nullptr && size > 0)
		return B_BAD_VALUE;
	const Field* found = nullptr;
	status_t status = LocateItem(name, type, index, &found);
	if (status != B_OK)
		return status;
	// Checked against the field's own type, which stays right even when `type` is B_ANY_TYPE. On
	// failure the old bytes remain.
	status = message_check_item(found->type, data, size, 0);
	if (status != B_OK)
		return status;
	const auto* bytes = static_cast<const uint8*>(data);
	// The new item may have another length, as when a string is replaced by a longer one.
	const_cast<Field*>(found)->items[size_t(index)].assign(bytes, bytes + size);
	return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 count)
{
	// Tested before the cast, which would turn -1 into an enormous size.
	if (numBytes < 0)
		return B_BAD_VALUE;
	status_t status = AddItem(name, type, data, size_t(numBytes));
	// Reserves item slots, not bytes, and only when this call stored the field's first item;
	// repeated calls with the same count do not reserve again. FindField cannot fail here, as
	// AddItem has just stored under the name.
	if (status == B_OK && count > 1) {
		Field* field = FindField(name);
		if (field->items.size() == 1)
			field->items.reserve(size_t(count));
	}
	return status;
}

// Hands out the stored bytes without copying. For an item of zero bytes *data may be null although
// the status is B_OK, so go by *numBytes.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	const Field* field = nullptr;
	status_t status = LocateItem(name, type, index, &field);
	if (status != B_OK)
		return status;
	const std::vector<uint8>& item = field->items[size_t(index)];
	*data = item.data();
	if (numBytes != nullptr)
		*numBytes = ssize_t(item.size());
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	// A replacement must name its type; the wildcard would otherwise pass LocateItem and match any
	// field.
	if (numBytes < 0 || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	return ReplaceItem(name, type, index, data, size_t(numBytes));
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

// ---- items with a flattened form: refs and messages -------------------------------------------

status_t BMessage::AddFlatRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// The buffer is temporary: AddItem copies it, so neither it nor `ref` is needed afterwards.
	std::vector<uint8> bytes(ref->FlattenedSize());
	ref->Flatten(bytes.data());
	return AddItem(name, B_REF_TYPE, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceFlatRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes(ref->FlattenedSize());
	ref->Flatten(bytes.data());
	return ReplaceItem(name, B_REF_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::AddNested(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// Stores a snapshot: later changes to `message` do not show in the item. It is flattened
	// completely before this message changes, so a message can even be added to itself.
	std::vector<uint8> bytes(size_t(message->FlattenedSize()));
	status_t status = message->Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size()));
	if (status != B_OK)
		return status;
	return AddItem(name, B_MESSAGE_TYPE, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceNested(const char* name, int32 index, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes(size_t(message->FlattenedSize()));
	status_t status = message->Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size()));
	if (status != B_OK)
		return status;
	return ReplaceItem(name, B_MESSAGE_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) { return AddFlatRef(name, ref); }
// Forms without an index act on item 0. Replacing never adds: an absent name is B_NAME_NOT_FOUND.
status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) { return ReplaceFlatRef(name, 0, ref); }
status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	return ReplaceFlatRef(name, index, ref);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	ssize_t size = 0;
	status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// Parsed into a local, so bytes that fail to parse leave *ref as it was.
	entry_ref parsed;
	status = parsed.Unflatten(data, size_t(size));
	if (status == B_OK)
		*ref = std::move(parsed);
	return status;
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) { return AddNested(name, message); }
status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceNested(name, 0, message);
}
status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	return ReplaceNested(name, index, message);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const { return FindMessage(name, 0, message); }

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	ssize_t size = 0;
	status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// No local is needed as in FindRef, because Unflatten itself keeps the destination unchanged
	// when it fails.
	return message->Unflatten(static_cast<const char*>(data), size_t(size));
}

// ---- strings -------------------------------------------------------------------------------

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The closing NUL is stored too, so FindString can return the bytes directly as a C string:
	// "abc" takes 4 bytes.
	return AddItem(name, B_STRING_TYPE, string, strlen(string) + 1);
}

status_t BMessage::AddString(const char* name, const std::string& string)
{
	// Passes through a C string, so text after an embedded NUL is not stored.
	return AddString(name, string.c_str());
}

status_t BMessage::FindString(const char* name, const char** string) const { return FindString(name, 0, string); }

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const void* data = nullptr;
	// The length is not asked for; readers find the end by the NUL.
	status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
	if (status == B_OK)
		*string = static_cast<const char*>(data);
	return status;
}

status_t BMessage::FindString(const char* name, std::string* string) const { return FindString(name, 0, string); }

// Copies the text, so the result stays good after the message changes or dies.
status_t BMessage::FindString(const char* name, int32 index, std::string* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const char* text = nullptr;
	status_t status = FindString(name, index, &text);
	if (status == B_OK)
		string->assign(text);
	return status;
}

status_t BMessage::ReplaceString(const char* name, const char* string) { return ReplaceString(name, 0, string); }

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	return ReplaceItem(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

// ---- fixed-size items ------------------------------------------------------------------------

// Bools travel as one byte, 0 or 1.
status_t BMessage::AddBool(const char* name, bool value)
{
	uint8 byte = value ? 1 : 0;
	return AddItem(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	uint8 byte = 0;
	status_t status = FindItem(name, B_BOOL_TYPE, index, &byte, 1);
	// Any nonzero byte reads as true. The byte is converted rather than copied into the bool,
	// which may only hold 0 or 1.
	if (status == B_OK)
		*value = byte != 0;
	return status;
}

status_t BMessage::ReplaceBool(const char* name, bool value) { return ReplaceBool(name, 0, value); }

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceItem(name, B_BOOL_TYPE, index, &byte, 1);
}

// Defines five methods for each type: with Int32 these are AddInt32, two FindInt32 and two
// ReplaceInt32. The Find forms use sizeof(CType) because `value` is a pointer there. A null
// destination is caught in FindItem.
#define GP_MESSAGE_FIXED_TYPE(Name, CType, TypeCode)                                                  \
	status_t BMessage::Add##Name(const char* name, CType value)                                       \
	{                                                                                                 \
		return AddItem(name, TypeCode, &value, sizeof(value));                                        \
	}                                                                                                 \
	status_t BMessage::Find##Name(const char* name, CType* value) const                               \
	{                                                                                                 \
		return FindItem(name, TypeCode, 0, value, sizeof(CType));                                     \
	}                                                                                                 \
	status_t BMessage::Find##Name(const char* name, int32 index, CType* value) const                  \
	{                                                                                                 \
		return FindItem(name, TypeCode, index, value, sizeof(CType));                                 \
	}                                                                                                 \
	status_t BMessage::Replace##Name(const char* name, CType value)                                   \
	{                                                                                                 \
		return ReplaceItem(name, TypeCode, 0, &value, sizeof(value));                                 \
	}                                                                                                 \
	status_t BMessage::Replace##Name(const char* name, int32 index, CType value)                      \
	{                                                                                                 \
		return ReplaceItem(name, TypeCode, index, &value, sizeof(value));                             \
	}

// CType and TypeCode must belong together, as the size comes from one and the lookup uses the
// other. Nothing converts between types: a value added with AddInt32 is B_BAD_TYPE for FindUInt32
// and FindInt64.
GP_MESSAGE_FIXED_TYPE(Int8, int8, B_INT8_TYPE)
GP_MESSAGE_FIXED_TYPE(UInt8, uint8, B_UINT8_TYPE)
GP_MESSAGE_FIXED_TYPE(Int16, int16, B_INT16_TYPE)
GP_MESSAGE_FIXED_TYPE(UInt16, uint16, B_UINT16_TYPE)
GP_MESSAGE_FIXED_TYPE(Int32, int32, B_INT32_TYPE)
GP_MESSAGE_FIXED_TYPE(UInt32, uint32, B_UINT32_TYPE)
GP_MESSAGE_FIXED_TYPE(Int64, int64, B_INT64_TYPE)
GP_MESSAGE_FIXED_TYPE(UInt64, uint64, B_UINT64_TYPE)
GP_MESSAGE_FIXED_TYPE(Float, float, B_FLOAT_TYPE)
GP_MESSAGE_FIXED_TYPE(Double, double, B_DOUBLE_TYPE)
#undef GP_MESSAGE_FIXED_TYPE

// Rects and points are kept as their floats (left, top, right, bottom; x, y), so that their
// bytes do not depend on the classes' layout.
status_t BMessage::AddRect(const char* name, BRect rect)
{
	// The order of the four values must match in AddRect, FindRect and ReplaceRect.
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return AddItem(name, B_RECT_TYPE, values, sizeof(values));
}

status_t BMessage::FindRect(const char* name, BRect* rect) const { return FindRect(name, 0, rect); }

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	// Has to be tested here, since FindItem sees only the local array and never this pointer.
	if (rect == nullptr)
		return B_BAD_VALUE;
	float values[4];
	status_t status = FindItem(name, B_RECT_TYPE, index, values, sizeof(values));
	// The array is filled only on success, so it must not be read otherwise.
	if (status == B_OK)
		rect->Set(values[0], values[1], values[2], values[3]);
	return status;
}

status_t BMessage::ReplaceRect(const char* name, BRect rect) { return ReplaceRect(name, 0, rect); }

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return ReplaceItem(name, B_RECT_TYPE, index, values, sizeof(values));
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	// x comes first here, in ReplacePoint and in FindPoint alike.
	float values[2] = {point.x, point.y};
	return AddItem(name, B_POINT_TYPE, values, sizeof(values));
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const { return FindPoint(name, 0, point); }

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	if (point == nullptr)
		return B_BAD_VALUE;
	float values[2];
	status_t status = FindItem(name, B_POINT_TYPE, index, values, sizeof(values));
	if (status == B_OK)
		point->Set(values[0], values[1]);
	return status;
}

status_t BMessage::ReplacePoint(const char* name, BPoint point) { return ReplacePoint(name, 0, point); }

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	float values[2] = {point.x, point.y};
	return ReplaceItem(name, B_POINT_TYPE, index, values, sizeof(values));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// Stores the address itself, hence &pointer. What it points at is neither copied nor owned, so
	// it must live as long as anyone may use the pointer found.
	return AddItem(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

status_t BMessage::FindPointer(const char* name, void** pointer) const { return FindPointer(name, 0, pointer); }

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	// A null destination needs no test here: `pointer` is itself the buffer that FindItem checks.
	return FindItem(name, B_POINTER_TYPE, index, pointer, sizeof(void*));
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer) { return ReplacePointer(name, 0, pointer); }

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	return ReplaceItem(name, B_POINTER_TYPE, index, &pointer, sizeof(pointer));
}

// These match the type exactly: HasInt32 is false for a field added with AddUInt32. For the
// unsigned types, call HasData with their type code.
bool BMessage::HasBool(const char* name, int32 index) const { return HasData(name, B_BOOL_TYPE, index); }
bool BMessage::HasInt8(const char* name, int32 index) const { return HasData(name, B_INT8_TYPE, index); }
bool BMessage::HasInt16(const char* name, int32 index) const { return HasData(name, B_INT16_TYPE, index); }
bool BMessage::HasInt32(const char* name, int32 index) const { return HasData(name, B_INT32_TYPE, index); }
bool BMessage::HasInt64(const char* name, int32 index) const { return HasData(name, B_INT64_TYPE, index); }
bool BMessage::HasFloat(const char* name, int32 index) const { return HasData(name, B_FLOAT_TYPE, index); }
bool BMessage::HasDouble(const char* name, int32 index) const { return HasData(name, B_DOUBLE_TYPE, index); }
bool BMessage::HasString(const char* name, int32 index) const { return HasData(name, B_STRING_TYPE, index); }
bool BMessage::HasRect(const char* name, int32 index) const { return HasData(name, B_RECT_TYPE, index); }
bool BMessage::HasPoint(const char* name, int32 index) const { return HasData(name, B_POINT_TYPE, index); }
// Here and in HasMessage, true means that an item of the type is stored; its bytes are not parsed.
bool BMessage::HasRef(const char* name, int32 index) const { return HasData(name, B_REF_TYPE, index); }
bool BMessage::HasMessage(const char* name, int32 index) const { return HasData(name, B_MESSAGE_TYPE, index); }
bool BMessage::HasPointer(const char* name, int32 index) const { return HasData(name, B_POINTER_TYPE, index); }

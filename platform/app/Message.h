// A message: a 32-bit command code `what` and named fields, each of one type holding one or
// more items. Fields keep the order in which their names were first added.
//
// Item rules shared by every call:
// - Add* appends an item; adding to a name held under another type fails with B_BAD_TYPE.
// - Find* on a name that is absent (B_NAME_NOT_FOUND), of another type (B_BAD_TYPE) or with an
//   index past its items (B_BAD_INDEX) fails and leaves its destination untouched.
// - Replace* overwrites one existing item under the same rules as Find*.
// - A NULL name, or a NULL destination, is B_BAD_VALUE.
//
// Pointers (B_POINTER_TYPE) are for messages that stay in this process: Flatten leaves pointer
// fields out, so neither a nested message nor a message sent to another process carries them,
// and Unflatten refuses bytes that claim to hold one.
//
// A message is used by one thread at a time; posting hands a copy to the receiving looper.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "storage/EntryRef.h"
#include "support/DataIO.h"
#include "support/SupportDefs.h"

#include "app/Forward.h"

class BReplyChannel;
struct message_delivery;

class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 command);
	// Copies carry the code and every field, never the delivery of the original (its target,
	// its waiting sender): only the message a looper received can be replied to.
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	virtual ~BMessage();

	// Field information.
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
	// The index-th field of `type` (B_ANY_TYPE: of any type), in insertion order. B_BAD_INDEX past
	// the last such field; B_BAD_TYPE when no field has that type. The name points into the
	// message and stays valid until the field is removed or the message changes or dies.
	status_t GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = NULL) const;
	status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
		int32* countFound = NULL) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	void MakeEmpty();
	bool HasData(const char* name, type_code type, int32 index = 0) const;

	// Removing. RemoveData removes one item (and the field with its last item).
	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);

	// Raw items. For the fixed-size types (integers, float, double, bool, BRect, BPoint, pointer)
	// numBytes must be the type's size (B_BAD_VALUE otherwise); B_REF_TYPE and B_MESSAGE_TYPE
	// items must be well-formed flattened forms (B_BAD_DATA otherwise); B_STRING_TYPE items end
	// with their NUL. isFixedSize and count are accepted for compatibility; count only reserves.
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	// *data points into the message; it stays valid until that item is replaced or removed, or
	// the message changes or dies.
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);

	// Typed items.
	status_t AddBool(const char* name, bool value);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const std::string& string);
	status_t AddRect(const char* name, BRect rect);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);
	status_t AddPointer(const char* name, const void* pointer);

	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	// *string points into the message (see FindData for how long it lives).
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, std::string* string) const;
	status_t FindString(const char* name, int32 index, std::string* string) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;

	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceUInt8(const char* name, uint8 value);
	status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceUInt16(const char* name, uint16 value);
	status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceUInt32(const char* name, uint32 value);
	status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceUInt64(const char* name, uint64 value);
	status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceRect(const char* name, int32 index, BRect rect);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplacePoint(const char* name, int32 index, BPoint point);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);

	bool HasBool(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt16(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasDouble(const char* name, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;

	// The flattened form: fixed little-endian, the same on every machine and run (the layout is
	// documented in Message.cpp). Pointer fields are left out.
	ssize_t FlattenedSize() const;
	// Writes FlattenedSize() bytes; B_BAD_VALUE if the buffer is NULL or too small.
	status_t Flatten(char* buffer, ssize_t size) const;
	// *size (when given) receives the number of bytes written.
	status_t Flatten(BDataIO* stream, ssize_t* size = NULL) const;
	// Replace this message by the one in the bytes, or fail with B_BAD_DATA and keep this message
	// as it was. Any bytes are safe to pass: nothing is read past `size`, nothing is allocated
	// beyond what the bytes account for. Bytes after the message are not looked at.
	status_t Unflatten(const char* data, size_t size);
	// Reads exactly one message from the stream, in bounded chunks; a declared size above
	// kMaxFlattenedSize, or a stream that ends early, is B_BAD_DATA.
	status_t Unflatten(BDataIO* stream);

	// The largest flattened message accepted: the messages of this system are commands and a few
	// kilobytes of settings or refs; the cap keeps a forged length from reserving memory.
	static constexpr size_t kMaxFlattenedSize = 64 * 1024 * 1024;
	// Nested messages deeper than this are refused, so hostile bytes cannot exhaust the stack.
	static constexpr int32 kMaxNestingDepth = 32;

	// Replies. A message delivered by BMessenger::SendMessage with a reply message, or by a
	// transport from another process, has a sender waiting for one reply.
	bool IsSourceWaiting() const;
	bool IsSourceRemote() const;
	bool IsReply() const;
	// Sends the reply to the waiting sender, or else to the handler named as reply target when
	// the message was posted; B_DUPLICATE_REPLY after the first reply to a waiting sender,
	// B_BAD_REPLY when nobody can receive one. The reply is copied.
	status_t SendReply(BMessage* reply);
	status_t SendReply(uint32 command);
	// Where replies go: the reply target handler of a post, else invalid.
	BMessenger ReturnAddress() const;

	// Compares code and fields item by item (byte for byte); delivery is not compared.
	bool IsSameAs(const BMessage& other) const;

private:
	friend class BApplication;
	friend class BLooper;
	friend class BMessenger;
	friend class LocalReplyChannel;
	friend struct looper_core;

	struct Field {
		std::string name;
		type_code type;
		std::vector<std::vector<uint8>> items;
	};

	const Field* FindField(const char* name) const;
	Field* FindField(const char* name);
	status_t LocateItem(const char* name, type_code type, int32 index, const Field** field) const;
	status_t AddItem(const char* name, type_code type, const void* data, size_t size);
	status_t FindItem(const char* name, type_code type, int32 index, void* value, size_t size) const;
	status_t ReplaceItem(const char* name, type_code type, int32 index, const void* data, size_t size);
	status_t AddNested(const char* name, const BMessage* message);
	status_t ReplaceNested(const char* name, int32 index, const BMessage* message);
	status_t AddFlatRef(const char* name, const entry_ref* ref);
	status_t ReplaceFlatRef(const char* name, int32 index, const entry_ref* ref);
	void ReleaseDelivery();

	std::vector<Field> fFields;
	bool fIsReply = false;
	// Set only on the message a looper holds for delivery; see message_delivery in
	// MessageDelivery.h.
	std::unique_ptr<message_delivery> fDelivery;
};

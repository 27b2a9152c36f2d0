// The flattened form of a message.
//
// Every integer is little-endian, whatever the machine; floats are IEEE 754 in the same byte
// order. A message is a 16-byte header and a body:
//
//   offset size  header
//        0    4  magic: the bytes 'G' 'P' 'M' 'g'
//        4    4  version: 1
//        8    4  body size: the number of bytes after the header
//       12    4  what
//
//   body
//        4       field count F
//        F times a field, in the message's field order:
//          4     type code
//          4     name length N (at least 1), then N bytes of name (no NUL; names are unique)
//          4     item count C (at least 1)
//          C times an item: 4 bytes of item size S, then S bytes of item
//
// Items: the integer types, float and double as their value; bool one byte (0 or 1 is what we
// write); BRect four floats (left, top, right, bottom); BPoint two floats (x, y); a string its
// bytes with the terminating NUL; an entry_ref its own flattened form (EntryRef.h); a message
// its flattened form, nested at most BMessage::kMaxNestingDepth deep; other types raw bytes.
// Pointer fields are never written, and bytes that hold one are refused.
//
// The form is canonical: the body holds nothing after its last field, so one message has
// exactly one flattened form.
#include <bit>
#include <cstring>
#include <set>
#include <string_view>

#include "app/Message.h"
#include "app/MessageItems.h"

namespace {

constexpr uint8 kMagic[4] = {'G', 'P', 'M', 'g'};
constexpr uint32 kVersion = 1;
// The smallest field: type, a one-byte name with its length, an item count and one empty item.
constexpr size_t kMinFieldSize = 4 + 4 + 1 + 4 + 4;
// A stream is read in pieces of this size, so a forged body size costs no more memory than the
// bytes that really arrive.
constexpr size_t kStreamChunk = 64 * 1024;

// Writes into a buffer that FlattenedSize has measured.
class Writer {
public:
	explicit Writer(uint8* at) : fAt(at) {}
	void U32(uint32 v)
	{
		for (int i = 0; i < 4; i++)
			*fAt++ = uint8(v >> (8 * i));
	}
	uint8* Bytes(const void* data, size_t size)
	{
		uint8* start = fAt;
		if (size > 0)
			memcpy(fAt, data, size);
		fAt += size;
		return start;
	}

private:
	uint8* fAt;
};

uint32 get_u32(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// The width of the numbers an item is made of, for the byte order: 0 when it has none.
[[maybe_unused]] size_t element_width(type_code type)
{
	switch (type) {
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RECT_TYPE:
		case B_POINT_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
			return 8;
		default:
			return 0;
	}
}

// Items are kept in this machine's byte order; the flattened form is little-endian. On a
// little-endian machine this does nothing.
void to_or_from_little_endian(type_code type, uint8* bytes, size_t size)
{
	if constexpr (std::endian::native == std::endian::big) {
		size_t width = element_width(type);
		for (size_t at = 0; width > 1 && at + width <= size; at += width) {
			for (size_t i = 0; i < width / 2; i++)
				std::swap(bytes[at + i], bytes[at + width - 1 - i]);
		}
	}
}

// Reads from a bounded byte range; every read checks what is left.
class Reader {
public:
	Reader(const uint8* data, size_t size) : fData(data), fLeft(size) {}
	size_t Left() const { return fLeft; }
	bool U32(uint32* value)
	{
		if (fLeft < 4)
			return false;
		*value = get_u32(fData);
		Skip(4);
		return true;
	}
	const uint8* Take(size_t size)
	{
		if (size > fLeft)
			return nullptr;
		const uint8* at = fData;
		Skip(size);
		return at;
	}

private:
	void Skip(size_t size) { fData += size; fLeft -= size; }
	const uint8* fData;
	size_t fLeft;
};

struct ParsedField {
	std::string name;
	type_code type;
	std::vector<std::vector<uint8>> items;
};

status_t parse_items(Reader& reader, type_code type, uint32 count, int32 depth, ParsedField* field)
{
	// Every item has a 4-byte size, so the count cannot exceed what is left over four.
	if (count == 0 || count > reader.Left() / 4)
		return B_BAD_DATA;
	if (field != nullptr)
		field->items.reserve(count);
	for (uint32 i = 0; i < count; i++) {
		uint32 size = 0;
		if (!reader.U32(&size))
			return B_BAD_DATA;
		const uint8* bytes = reader.Take(size);
		if (bytes == nullptr)
			return B_BAD_DATA;
		std::vector<uint8> item(bytes, bytes + size);
		to_or_from_little_endian(type, item.data(), item.size());
		if (message_check_item(type, item.data(), item.size(), depth) != B_OK)
			return B_BAD_DATA;
		if (field != nullptr)
			field->items.push_back(std::move(item));
	}
	return B_OK;
}

status_t parse_field(Reader& reader, int32 depth, std::set<std::string_view>& names, ParsedField* field)
{
	uint32 type = 0, nameLength = 0, count = 0;
	if (!reader.U32(&type) || type == B_POINTER_TYPE || type == B_ANY_TYPE)
		return B_BAD_DATA;
	if (!reader.U32(&nameLength) || nameLength == 0)
		return B_BAD_DATA;
	const uint8* name = reader.Take(nameLength);
	if (name == nullptr || memchr(name, '\0', nameLength) != nullptr)
		return B_BAD_DATA;
	std::string_view nameView(reinterpret_cast<const char*>(name), nameLength);
	if (!names.insert(nameView).second)
		return B_BAD_DATA;
	if (!reader.U32(&count))
		return B_BAD_DATA;
	if (field != nullptr) {
		field->name.assign(nameView);
		field->type = type;
	}
	return parse_items(reader, type, count, depth, field);
}

}  // namespace

status_t message_header_body_size(const uint8* header, size_t* bodySize)
{
	if (memcmp(header, kMagic, 4) != 0 || get_u32(header + 4) != kVersion)
		return B_BAD_DATA;
	size_t body = get_u32(header + 8);
	if (body < 4 || body > BMessage::kMaxFlattenedSize - kMessageHeaderSize)
		return B_BAD_DATA;
	*bodySize = body;
	return B_OK;
}

status_t message_parse(const uint8* data, size_t size, int32 depth, BMessage* message)
{
	if (depth > BMessage::kMaxNestingDepth || size < kMessageHeaderSize)
		return B_BAD_DATA;
	size_t bodySize = 0;
	if (message_header_body_size(data, &bodySize) != B_OK || bodySize != size - kMessageHeaderSize)
		return B_BAD_DATA;
	uint32 what = get_u32(data + 12);
	Reader reader(data + kMessageHeaderSize, bodySize);
	uint32 fieldCount = 0;
	if (!reader.U32(&fieldCount) || fieldCount > reader.Left() / kMinFieldSize)
		return B_BAD_DATA;

	BMessage parsed(what);
	std::set<std::string_view> names;
	for (uint32 i = 0; i < fieldCount; i++) {
		ParsedField field;
		status_t status = parse_field(reader, depth, names, message != nullptr ? &field : nullptr);
		if (status != B_OK)
			return status;
		if (message != nullptr) {
			// The names were checked above; each item goes in as it was read.
			for (const std::vector<uint8>& item : field.items) {
				status = parsed.AddData(field.name.c_str(), field.type, item.data(), ssize_t(item.size()));
				if (status != B_OK)
					return B_BAD_DATA;
			}
		}
	}
	if (reader.Left() != 0)
		return B_BAD_DATA;
	if (message != nullptr) {
		*message = parsed;
	}
	return B_OK;
}

ssize_t BMessage::FlattenedSize() const
{
	size_t size = kMessageHeaderSize + 4;
	for (const Field& field : fFields) {
		if (field.type == B_POINTER_TYPE)
			continue;
		size += 4 + 4 + field.name.size() + 4;
		for (const std::vector<uint8>& item : field.items)
			size += 4 + item.size();
	}
	return ssize_t(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	ssize_t needed = FlattenedSize();
	if (buffer == nullptr || size < needed)
		return B_BAD_VALUE;
	if (size_t(needed) > kMaxFlattenedSize)
		return B_MESSAGE_TOO_LARGE;

	Writer out(reinterpret_cast<uint8*>(buffer));
	out.Bytes(kMagic, 4);
	out.U32(kVersion);
	out.U32(uint32(size_t(needed) - kMessageHeaderSize));
	out.U32(what);
	out.U32(uint32(fFields.size() - size_t(CountNames(B_POINTER_TYPE))));
	for (const Field& field : fFields) {
		if (field.type == B_POINTER_TYPE)
			continue;
		out.U32(field.type);
		out.U32(uint32(field.name.size()));
		out.Bytes(field.name.data(), field.name.size());
		out.U32(uint32(field.items.size()));
		for (const std::vector<uint8>& item : field.items) {
			out.U32(uint32(item.size()));
			uint8* at = out.Bytes(item.data(), item.size());
			to_or_from_little_endian(field.type, at, item.size());
		}
	}
	return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	std::vector<char> bytes(static_cast<size_t>(FlattenedSize()));
	status_t status = Flatten(bytes.data(), ssize_t(bytes.size()));
	if (status != B_OK)
		return status;
	size_t written = 0;
	while (written < bytes.size()) {
		ssize_t n = stream->Write(bytes.data() + written, bytes.size() - written);
		if (n < 0)
			return status_t(n);
		if (n == 0)
			return B_IO_ERROR;
		written += size_t(n);
	}
	if (size != nullptr)
		*size = ssize_t(written);
	return B_OK;
}

status_t BMessage::Unflatten(const char* data, size_t size)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	const auto* bytes = reinterpret_cast<const uint8*>(data);
	size_t bodySize = 0;
	if (size < kMessageHeaderSize || message_header_body_size(bytes, &bodySize) != B_OK
		|| bodySize > size - kMessageHeaderSize)
		return B_BAD_DATA;
	return message_parse(bytes, kMessageHeaderSize + bodySize, 0, this);
}

namespace {

// Reads exactly `size` bytes; false when the stream ends or fails first.
status_t read_fully(BDataIO* stream, uint8* into, size_t size)
{
	size_t got = 0;
	while (got < size) {
		ssize_t n = stream->Read(into + got, size - got);
		if (n < 0)
			return status_t(n);
		if (n == 0)
			return B_BAD_DATA;
		got += size_t(n);
	}
	return B_OK;
}

}  // namespace

status_t BMessage::Unflatten(BDataIO* stream)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> bytes(kMessageHeaderSize);
	status_t status = read_fully(stream, bytes.data(), kMessageHeaderSize);
	if (status != B_OK)
		return status;
	size_t bodySize = 0;
	if (message_header_body_size(bytes.data(), &bodySize) != B_OK)
		return B_BAD_DATA;
	size_t total = kMessageHeaderSize + bodySize;
	while (bytes.size() < total) {
		size_t at = bytes.size();
		size_t piece = std::min(kStreamChunk, total - at);
		bytes.resize(at + piece);
		status = read_fully(stream, bytes.data() + at, piece);
		if (status != B_OK)
			return status;
	}
	return message_parse(bytes.data(), bytes.size(), 0, this);
}

// ---- item checks ---------------------------------------------------------------------------

size_t message_fixed_item_size(type_code type)
{
	switch (type) {
		case B_BOOL_TYPE:
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_POINT_TYPE:
			return 8;
		case B_RECT_TYPE:
			return 16;
		case B_POINTER_TYPE:
			return sizeof(void*);
		default:
			return 0;
	}
}

status_t message_check_item(type_code type, const void* data, size_t size, int32 depth)
{
	size_t fixed = message_fixed_item_size(type);
	if (fixed != 0)
		return size == fixed ? B_OK : B_BAD_VALUE;
	const auto* bytes = static_cast<const uint8*>(data);
	switch (type) {
		case B_STRING_TYPE:
			return (size > 0 && bytes[size - 1] == '\0') ? B_OK : B_BAD_DATA;
		case B_REF_TYPE: {
			entry_ref ref;
			return ref.Unflatten(data, size) == B_OK ? B_OK : B_BAD_DATA;
		}
		case B_MESSAGE_TYPE:
			return message_parse(bytes, size, depth + 1, nullptr);
		default:
			return B_OK;
	}
}

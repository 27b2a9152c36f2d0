/*
 * Builds a ref's path text and turns a ref into bytes and back. Flatten writes the fields through
 * cursor helpers that advance the pointer, and Unflatten reads the same layout by offset, checking
 * each length against what remains before using it. Integers are assembled byte by byte, so the
 * form does not depend on the machine's byte order.
 */
#include "storage/EntryRef.h"

#include <cstring>

namespace {

void put_u64(unsigned char*& p, uint64 v)
{
	for (int i = 0; i < 8; i++)
		*p++ = uint8(v >> (8 * i));
}

void put_u32(unsigned char*& p, uint32 v)
{
	for (int i = 0; i < 4; i++)
		*p++ = uint8(v >> (8 * i));
}

uint64 get_u64(const unsigned char* p)
{
	uint64 v = 0;
	for (int i = 0; i < 8; i++)
		v |= uint64(p[i]) << (8 * i);
	return v;
}

uint32 get_u32(const unsigned char* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

}  // namespace

std::string entry_ref::Path() const
{
	if (directoryPath.empty() || directoryPath == "/")
		return "/" + name;
	return directoryPath + "/" + name;
}

size_t entry_ref::FlattenedSize() const
{
	return 8 + 8 + 4 + name.size() + 4 + directoryPath.size();
}

void entry_ref::Flatten(void* buffer) const
{
	auto* p = static_cast<unsigned char*>(buffer);
	put_u64(p, uint64(device));
	put_u64(p, uint64(directory));
	put_u32(p, uint32(name.size()));
	memcpy(p, name.data(), name.size());
	p += name.size();
	put_u32(p, uint32(directoryPath.size()));
	memcpy(p, directoryPath.data(), directoryPath.size());
}

status_t entry_ref::Unflatten(const void* buffer, size_t size)
{
	const auto* p = static_cast<const unsigned char*>(buffer);
	// The fixed part before the name is 8 + 8 + 4 = 20 bytes; a shorter buffer cannot even hold
	// the name's length.
	if (size < 20)
		return B_BAD_DATA;
	uint64 dev = get_u64(p);
	uint64 dir = get_u64(p + 8);
	size_t nameLength = get_u32(p + 16);
	size_t offset = 20;
	// Subtracting from `size` rather than adding to the offset keeps a huge length from wrapping.
	// With size 24 and an empty name, exactly the 4 bytes of the path length remain.
	if (nameLength > size - offset || size - offset - nameLength < 4)
		return B_BAD_DATA;
	std::string leaf(reinterpret_cast<const char*>(p + offset), nameLength);
	offset += nameLength;
	size_t pathLength = get_u32(p + offset);
	offset += 4;
	// The path must end exactly at the buffer's end, so trailing bytes are refused as well as
	// missing ones.
	if (pathLength != size - offset)
		return B_BAD_DATA;
	if (leaf.find('\0') != std::string::npos || leaf.find('/') != std::string::npos)
		return B_BAD_DATA;
	// The members change after the last check, so a failed call leaves the ref as it was.
	device = dev_t(dev);
	directory = ino_t(dir);
	name = std::move(leaf);
	directoryPath.assign(reinterpret_cast<const char*>(p + offset), pathLength);
	return B_OK;
}

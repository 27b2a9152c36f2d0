#include "translation/HeifBoxes.h"

#include <cstdint>

namespace heif_boxes {

namespace {

constexpr uint32 four(const char (&name)[5])
{
	return uint32(uint8(name[0])) << 24 | uint32(uint8(name[1])) << 16 | uint32(uint8(name[2])) << 8
		| uint32(uint8(name[3]));
}

// Bytes [at, end) read in order; any read past the end fails, and so does every read after.
class Reader {
public:
	Reader(const uint8* at, const uint8* end) : fAt(at), fEnd(end) {}

	bool Failed() const { return fFailed; }
	size_t Left() const { return fFailed ? 0 : size_t(fEnd - fAt); }
	const uint8* At() const { return fAt; }
	const uint8* End() const { return fEnd; }

	uint64 Read(int bytes)
	{
		if (fFailed || size_t(fEnd - fAt) < size_t(bytes)) {
			fFailed = true;
			return 0;
		}
		uint64 value = 0;
		for (int i = 0; i < bytes; i++)
			value = value << 8 | *fAt++;
		return value;
	}

	void Skip(size_t bytes)
	{
		if (fFailed || size_t(fEnd - fAt) < bytes)
			fFailed = true;
		else
			fAt += bytes;
	}

private:
	const uint8* fAt;
	const uint8* fEnd;
	bool fFailed = false;
};

struct Box {
	uint32 type = 0;
	const uint8* body = nullptr;  // after the size and type
	const uint8* end = nullptr;
};

// The box at the reader's place, which moves past it. False at the end of the bytes or for a
// box that does not fit in them.
bool next_box(Reader& reader, Box* box)
{
	if (reader.Left() < 8)
		return false;
	const uint8* start = reader.At();
	uint64 size = reader.Read(4);
	box->type = uint32(reader.Read(4));
	size_t header = 8;
	if (size == 1) {
		size = reader.Read(8);
		header = 16;
	} else if (size == 0) {
		size = uint64(reader.End() - start);  // to the end of what holds it
	}
	if (reader.Failed() || size < header || size > uint64(reader.End() - start))
		return false;
	box->body = start + header;
	box->end = start + size;
	reader.Skip(size_t(size) - (reader.At() - start));
	return !reader.Failed();
}

// A box's body after its version and flags.
struct FullBox {
	int version = 0;
	uint32 flags = 0;
	Reader body{nullptr, nullptr};
};

bool full_box(const Box& box, FullBox* full)
{
	full->body = Reader(box.body, box.end);
	full->version = int(full->body.Read(1));
	full->flags = uint32(full->body.Read(3));
	return !full->body.Failed();
}

// Each box of [body, end) of `type`: at most one, in *found. False when one of them does not fit
// or there are two.
bool only_child(const uint8* body, const uint8* end, uint32 type, Box* found, bool* present)
{
	*present = false;
	Reader reader(body, end);
	Box box;
	while (reader.Left() > 0) {
		if (!next_box(reader, &box))
			return false;
		if (box.type != type)
			continue;
		if (*present)
			return false;
		*found = box;
		*present = true;
	}
	return true;
}

bool primary_id(const Box& pitm, uint32* id)
{
	FullBox full;
	if (!full_box(pitm, &full) || full.version > 1)
		return false;
	*id = uint32(full.body.Read(full.version == 0 ? 2 : 4));
	return !full.body.Failed();
}

// The item type of item `id`, from its one entry in 'iinf'.
bool item_type(const Box& iinf, uint32 id, uint32* type)
{
	FullBox full;
	if (!full_box(iinf, &full))
		return false;
	full.body.Read(full.version == 0 ? 2 : 4);  // the count: the boxes that follow are what counts
	if (full.body.Failed())
		return false;
	Reader entries(full.body.At(), full.body.End());
	Box infe;
	bool found = false;
	while (entries.Left() > 0) {
		if (!next_box(entries, &infe))
			return false;
		if (infe.type != four("infe"))
			continue;
		FullBox entry;
		if (!full_box(infe, &entry))
			return false;
		// Before version 2 an entry names no item type, so it cannot be a picture.
		uint32 itemId = uint32(entry.body.Read(entry.version == 3 ? 4 : 2));
		if (itemId != id)
			continue;
		if (found || entry.version < 2 || entry.version > 3)
			return false;
		uint32 protection = uint32(entry.body.Read(2));
		*type = uint32(entry.body.Read(4));
		if (entry.body.Failed() || protection != 0)
			return false;
		found = true;
	}
	return found;
}

// The type of the index-th (from 1) property of 'ipco', and the property itself.
bool property_at(const Box& ipco, uint32 index, Box* property)
{
	Reader reader(ipco.body, ipco.end);
	for (uint32 n = 1; reader.Left() > 0; n++) {
		if (!next_box(reader, property))
			return false;
		if (n == index)
			return true;
	}
	return false;
}

// What one property of the primary item says: false for one that may change its pixels, or one
// not known.
bool take_property(const Box& property, Codec codec, int* sizes, Plain* plain)
{
	switch (property.type) {
		case four("hvcC"): return codec == Codec::kHevc;
		case four("av1C"): return codec == Codec::kAv1;
		case four("colr"):
		case four("pixi"):
		case four("pasp"):
		case four("clli"):
		case four("mdcv"):
			return true;
		case four("ispe"): {
			FullBox full;
			if (!full_box(property, &full) || full.version != 0)
				return false;
			uint64 width = full.body.Read(4), height = full.body.Read(4);
			if (full.body.Failed() || width == 0 || height == 0 || width > uint64(INT32_MAX)
				|| height > uint64(INT32_MAX))
				return false;
			plain->width = int32(width);
			plain->height = int32(height);
			(*sizes)++;
			return true;
		}
		default: return false;
	}
}

// Checks every property 'ipma' associates with item `id`; the item must have one entry.
bool properties_plain(const Box& iprp, uint32 id, Plain* plain)
{
	Box ipco;
	bool present = false;
	if (!only_child(iprp.body, iprp.end, four("ipco"), &ipco, &present) || !present)
		return false;
	Reader boxes(iprp.body, iprp.end);
	Box ipma;
	bool entered = false;
	int sizes = 0;
	while (boxes.Left() > 0) {
		if (!next_box(boxes, &ipma))
			return false;
		if (ipma.type != four("ipma"))
			continue;
		FullBox full;
		if (!full_box(ipma, &full) || full.version > 1)
			return false;
		Reader& body = full.body;
		uint64 entries = body.Read(4);
		for (uint64 e = 0; e < entries && !body.Failed(); e++) {
			uint32 itemId = uint32(body.Read(full.version == 0 ? 2 : 4));
			int count = int(body.Read(1));
			bool ours = itemId == id;
			if (ours && entered)
				return false;
			entered |= ours;
			for (int a = 0; a < count && !body.Failed(); a++) {
				uint32 index = (full.flags & 1) ? uint32(body.Read(2)) & 0x7fff : uint32(body.Read(1)) & 0x7f;
				if (!ours || index == 0)
					continue;
				Box property;
				if (!property_at(ipco, index, &property)
					|| !take_property(property, plain->codec, &sizes, plain))
					return false;
			}
		}
		if (body.Failed())
			return false;
	}
	return entered && sizes == 1;
}

}  // namespace

bool PrimaryIsPlain(const uint8* data, size_t length, Plain* plain)
{
	if (data == nullptr)
		return false;
	// The first 'meta' of the file's top level is the one libheif reads.
	Reader top(data, data + length);
	Box meta;
	bool found = false;
	while (!found && next_box(top, &meta))
		found = meta.type == four("meta");
	if (!found)
		return false;
	FullBox metaFull;
	if (!full_box(meta, &metaFull) || metaFull.version != 0)
		return false;
	const uint8* children = metaFull.body.At();
	Box pitm, iinf, iprp;
	bool hasPitm = false, hasIinf = false, hasIprp = false;
	if (!only_child(children, meta.end, four("pitm"), &pitm, &hasPitm) || !hasPitm
		|| !only_child(children, meta.end, four("iinf"), &iinf, &hasIinf) || !hasIinf
		|| !only_child(children, meta.end, four("iprp"), &iprp, &hasIprp) || !hasIprp)
		return false;
	uint32 id = 0, type = 0;
	if (!primary_id(pitm, &id) || !item_type(iinf, id, &type))
		return false;
	Plain candidate;
	if (type == four("hvc1"))
		candidate.codec = Codec::kHevc;
	else if (type == four("av01"))
		candidate.codec = Codec::kAv1;
	else
		return false;
	if (!properties_plain(iprp, id, &candidate))
		return false;
	*plain = candidate;
	return true;
}

}  // namespace heif_boxes

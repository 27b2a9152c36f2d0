#include "PngWhole.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "PixelOps.h"
#include "PngRows.h"

namespace {

constexpr size_t kSignatureSize = 8;
// Every chunk has a length, a type and a CRC around its data.
constexpr size_t kChunkOverhead = 12;
// The largest length a chunk may declare.
constexpr uint32 kMaxChunkLength = 0x7fffffff;

struct Span {
	const uint8* data;
	size_t length;
};

bool is_type(const uint8* type, const char* name)
{
	return memcmp(type, name, 4) == 0;
}

// The data of the first run of IDAT chunks, each checked against its CRC. False when there is
// none, or a chunk up to the end of the run reaches past the end of the file, or a CRC is
// wrong. What follows the run is left to the streaming decoder's judgement.
bool find_image_data(const uint8* file, size_t length, std::vector<Span>* parts)
{
	if (length < kSignatureSize)
		return false;
	bool inRun = false;
	for (size_t pos = kSignatureSize; length - pos >= kChunkOverhead;) {
		uint32 size = ReadBE32(file + pos);
		const uint8* type = file + pos + 4;
		if (size > kMaxChunkLength || size > length - pos - kChunkOverhead)
			return false;
		bool isData = is_type(type, "IDAT");
		if (inRun && !isData)
			break;
		if (isData) {
			if (libdeflate_crc32(0, type, size + 4) != ReadBE32(type + 4 + size))
				return false;
			parts->push_back({type + 4, size});
			inRun = true;
		} else if (is_type(type, "IEND")) {
			return false;
		}
		pos += kChunkOverhead + size;
	}
	return inRun;
}

// Inflates the zlib stream held by parts into out, which must come out exactly full.
bool inflate_exactly(const std::vector<Span>& parts, uint8* out, size_t outSize)
{
	const uint8* in = parts[0].data;
	size_t inLength = parts[0].length;
	std::unique_ptr<uint8[]> joined;
	if (parts.size() > 1) {
		// libdeflate reads one buffer, so a stream cut into several chunks is put together.
		inLength = 0;
		for (const Span& part : parts)
			inLength += part.length;
		if (inLength > kPngWholeLimit)
			return false;
		joined.reset(new (std::nothrow) uint8[inLength]);
		if (!joined)
			return false;
		size_t at = 0;
		for (const Span& part : parts) {
			memcpy(joined.get() + at, part.data, part.length);
			at += part.length;
		}
		in = joined.get();
	}
	libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
	if (inflater == nullptr)
		return false;
	size_t produced = 0;
	libdeflate_result result = libdeflate_zlib_decompress(inflater, in, inLength, out, outSize, &produced);
	libdeflate_free_decompressor(inflater);
	return result == LIBDEFLATE_SUCCESS && produced == outSize;
}

}  // namespace

bool DecodePngWhole(const uint8* file, size_t length, const PngFormat& format, PixelSink& sink)
{
	size_t rowBytes = PngRowBytes(format);
	if (rowBytes == 0 || format.height == 0 || rowBytes + 1 > kPngWholeLimit / format.height)
		return false;
	size_t rawSize = size_t(format.height) * (rowBytes + 1);
	std::vector<Span> parts;
	if (!find_image_data(file, length, &parts))
		return false;
	std::unique_ptr<uint8[]> raw(new (std::nothrow) uint8[rawSize]);
	if (!raw || !inflate_exactly(parts, raw.get(), rawSize))
		return false;
	return UnfilterPngRows(raw.get(), format, sink);
}

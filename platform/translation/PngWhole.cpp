#include "translation/PngWhole.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

#include "translation/PixelOps.h"
#include "translation/PngRows.h"

namespace {

constexpr size_t kSignatureSize = 8;
// Every chunk has a length, a type and a CRC around its data.
constexpr size_t kChunkOverhead = 12;
// The largest length a chunk may declare.
constexpr uint32 kMaxChunkLength = 0x7fffffff;

// Where the picture data lie: a run of IDAT chunks from `first`, holding `total` bytes.
struct DataRun {
	size_t first = 0;
	size_t chunks = 0;
	size_t total = 0;
};

bool is_type(const uint8* type, const char* name)
{
	return memcmp(type, name, 4) == 0;
}

// Finds the first run of IDAT chunks and checks each one's CRC. False when there is none, or a
// chunk up to the end of the run reaches past the end of the file, or a CRC is wrong. What
// follows the run is left to the streaming decoder's judgement.
bool find_image_data(const uint8* file, size_t length, DataRun* run)
{
	if (length < kSignatureSize)
		return false;
	for (size_t pos = kSignatureSize; length - pos >= kChunkOverhead;) {
		uint32 size = ReadBE32(file + pos);
		const uint8* type = file + pos + 4;
		if (size > kMaxChunkLength || size > length - pos - kChunkOverhead)
			return false;
		bool isData = is_type(type, "IDAT");
		if (run->chunks > 0 && !isData)
			break;
		if (isData) {
			if (libdeflate_crc32(0, type, size + 4) != ReadBE32(type + 4 + size))
				return false;
			if (run->chunks++ == 0)
				run->first = pos;
			run->total += size;
		} else if (is_type(type, "IEND")) {
			return false;
		}
		pos += kChunkOverhead + size;
	}
	return run->chunks > 0;
}

// Inflates the zlib stream the run holds into out, which must come out exactly full.
bool inflate_exactly(const uint8* file, const DataRun& run, uint8* out, size_t outSize)
{
	const uint8* in = file + run.first + 8;
	std::unique_ptr<uint8[]> joined;
	if (run.chunks > 1) {
		// libdeflate reads one buffer, so a stream cut into several chunks is put together.
		if (run.total > kPngWholeLimit)
			return false;
		joined.reset(new (std::nothrow) uint8[run.total]);
		if (!joined)
			return false;
		size_t pos = run.first, at = 0;
		for (size_t i = 0; i < run.chunks; i++) {
			uint32 size = ReadBE32(file + pos);
			memcpy(joined.get() + at, file + pos + 8, size);
			at += size;
			pos += kChunkOverhead + size;
		}
		in = joined.get();
	}
	libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
	if (inflater == nullptr)
		return false;
	size_t produced = 0;
	libdeflate_result result = libdeflate_zlib_decompress(inflater, in, run.total, out, outSize, &produced);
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
	DataRun run;
	if (!find_image_data(file, length, &run))
		return false;
	std::unique_ptr<uint8[]> raw(new (std::nothrow) uint8[rawSize]);
	if (!raw || !inflate_exactly(file, run, raw.get(), rawSize))
		return false;
	return UnfilterPngRows(raw.get(), format, sink);
}

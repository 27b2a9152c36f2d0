#include "translation/PngWhole.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "support/BandPool.h"
#include "translation/FileBytes.h"
#include "translation/PixelOps.h"
#include "translation/PngRows.h"

namespace {

constexpr size_t kSignatureSize = 8;
// Every chunk has a length, a type and a CRC around its data.
constexpr size_t kChunkOverhead = 12;
// The largest length a chunk may declare.
constexpr uint32 kMaxChunkLength = 0x7fffffff;

// The inflated rows pass through a ring of a few batches of rows: together small enough to stay
// in the cache and to come from the heap (below its mapping threshold, so that no picture maps
// fresh pages for them), each large enough that handing it from thread to thread costs little
// beside inflating it.
constexpr size_t kBatchBytes = size_t(160) << 10;
constexpr int32 kRing = 4;
// Fewer batches than this are not worth a second thread.
constexpr int32 kBatchesForTwoThreads = 4;
// How much of the file is inflated between two calls that let go of it: each is a system call
// where the bytes lie in a mapping of the file.
constexpr size_t kLetGoBytes = size_t(256) << 10;

bool is_type(const uint8* type, const char* name)
{
	return memcmp(type, name, 4) == 0;
}

// Finds the first IDAT chunk. False when there is none, or a chunk before it reaches past the
// end of the file. Only the chunks before it are walked here: the run of IDAT chunks is walked
// as it is inflated, so that its bytes are read once, front to back.
bool find_image_data(const uint8* file, size_t length, size_t* first)
{
	if (length < kSignatureSize)
		return false;
	for (size_t pos = kSignatureSize; length - pos >= kChunkOverhead;) {
		uint32 size = ReadBE32(file + pos);
		const uint8* type = file + pos + 4;
		if (size > kMaxChunkLength || size > length - pos - kChunkOverhead)
			return false;
		if (is_type(type, "IDAT")) {
			*first = pos;
			return true;
		}
		if (is_type(type, "IEND"))
			return false;
		pos += kChunkOverhead + size;
	}
	return false;
}

// The zlib stream of a run of IDAT chunks, inflated piece by piece straight from the chunks
// (they are never joined). Each chunk's CRC is checked before its data are used. What follows
// the run is left to the streaming decoder's judgement, but for the length of the chunk that
// ends it, which must lie within the file.
class Inflater {
public:
	Inflater(const uint8* file, size_t length, size_t first)
		:
		fFile(file),
		fLength(length),
		fNext(first),
		fDone(file)
	{
	}

	bool Init()
	{
		fState.reset(new (std::nothrow) inflate_state);
		if (!fState)
			return false;
		isal_inflate_init(fState.get());
		fState->crc_flag = ISAL_ZLIB;
		return true;
	}

	// Fills out with the next length bytes of the stream. False when the data are damaged or
	// end before.
	bool Read(uint8* out, size_t length)
	{
		inflate_state& s = *fState;
		s.next_out = out;
		s.avail_out = uint32(length);
		while (s.avail_out > 0) {
			if (!Step())
				return false;
			if (s.block_state == ISAL_BLOCK_FINISH)
				return s.avail_out == 0;
		}
		return true;
	}

	// True when the stream ends here, its checksum right, and the chunks after it are sound.
	bool AtEnd()
	{
		inflate_state& s = *fState;
		uint8 spare[64];
		while (s.block_state != ISAL_BLOCK_FINISH) {
			s.next_out = spare;
			s.avail_out = sizeof spare;
			if (!Step() || s.avail_out != sizeof spare)
				return false;
		}
		// As the streaming decoder would, a damaged chunk after the end refuses the file.
		for (s.avail_in = 0;;) {
			Chunk next = NextChunk();
			if (next == Chunk::kDamaged)
				return false;
			if (next == Chunk::kRunOver)
				return true;
		}
	}

private:
	enum class Chunk { kTaken, kRunOver, kDamaged };

	// One call of the inflater, first taking the next chunk when the current one is used up.
	// False on damage, or when the data end while more is wanted.
	bool Step()
	{
		inflate_state& s = *fState;
		bool took = false;
		if (s.avail_in == 0) {
			Chunk next = NextChunk();
			if (next == Chunk::kDamaged)
				return false;
			took = next == Chunk::kTaken;
		}
		uint32 in = s.avail_in, out = s.avail_out;
		if (isal_inflate(&s) != ISAL_DECOMP_OK)
			return false;
		// Nothing taken and nothing given with no chunk left: the stream is cut short.
		return took || in != s.avail_in || out != s.avail_out || s.block_state == ISAL_BLOCK_FINISH;
	}

	// Takes the next IDAT chunk of the run: kRunOver at the end of the file or at a chunk of
	// another type, kDamaged when a chunk's length reaches past the end or its CRC is wrong.
	Chunk NextChunk()
	{
		if (fRunOver || fLength - fNext < kChunkOverhead) {
			fRunOver = true;
			return Chunk::kRunOver;
		}
		const uint8* chunk = fFile + fNext;
		uint32 size = ReadBE32(chunk);
		if (size > kMaxChunkLength || size > fLength - fNext - kChunkOverhead)
			return Chunk::kDamaged;
		const uint8* type = chunk + 4;
		if (!is_type(type, "IDAT")) {
			fRunOver = true;
			return Chunk::kRunOver;
		}
		if (crc32_gzip_refl(0, type, size + 4) != ReadBE32(type + 4 + size))
			return Chunk::kDamaged;
		// Everything before this chunk is inflated: in a mapping of the file, those pages can go.
		if (size_t(chunk - fDone) >= kLetGoBytes) {
			file_bytes::DoneBefore(chunk);
			fDone = chunk;
		}
		fState->next_in = const_cast<uint8*>(type + 4);
		fState->avail_in = size;
		fNext += kChunkOverhead + size;
		return Chunk::kTaken;
	}

	std::unique_ptr<inflate_state> fState;
	const uint8* const fFile;
	const size_t fLength;
	size_t fNext;         // where the next chunk not yet taken starts
	const uint8* fDone;   // the bytes before this were last said to be done with
	bool fRunOver = false;
};

// Inflating and unfiltering as a pipeline: one thread inflates batches of rows into the ring
// while another unfilters and converts the batches before them. Unfiltering is sequential
// (each row needs the one above), and so is inflating, so these two are all the threads a
// PNG stream can keep busy. Any thread that comes may take either part, so that one thread
// alone also gets through (it unfilters whenever the ring is full).
class Pipeline {
public:
	Pipeline(Inflater& inflater, PngRowWriter& writer, PixelSink& sink, uint32 height,
		uint32 batchRows, uint8* ring)
		:
		fInflater(inflater),
		fWriter(writer),
		fSink(sink),
		fHeight(height),
		fBatchRows(batchRows),
		fBatches(int32((height + batchRows - 1) / batchRows)),
		fRing(ring)
	{
	}

	int32 Batches() const { return fBatches; }
	bool Succeeded() const { return !fFailed && fWritten == fBatches; }

	void Work()
	{
		std::unique_lock<std::mutex> hold(fLock);
		if (!fInflating) {
			fInflating = true;
			Inflate(hold);
		}
		for (;;) {
			if (fFailed || fWritten == fBatches)
				return;
			if (!fWriting && fWritten < fInflated)
				WriteNext(hold);
			else if (fInflateDone && !fWriting)
				return;
			else
				fChanged.wait(hold);
		}
	}

private:
	uint8* Slot(int32 batch) const
	{
		return fRing + size_t(batch % kRing) * fBatchRows * fWriter.Stride();
	}

	uint32 RowsOf(int32 batch) const
	{
		uint32 first = uint32(batch) * fBatchRows;
		return fHeight - first < fBatchRows ? fHeight - first : fBatchRows;
	}

	void Inflate(std::unique_lock<std::mutex>& hold)
	{
		for (int32 batch = 0; batch < fBatches && !fFailed; batch++) {
			// The slot is free once the batch kRing before it is written.
			while (batch - fWritten >= kRing && !fFailed) {
				if (!fWriting)
					WriteNext(hold);
				else
					fChanged.wait(hold);
			}
			if (fFailed)
				break;
			hold.unlock();
			bool ok = fInflater.Read(Slot(batch), RowsOf(batch) * fWriter.Stride())
				&& (batch + 1 < fBatches || fInflater.AtEnd());
			hold.lock();
			if (!ok)
				fFailed = true;
			else
				fInflated++;
			fChanged.notify_all();
		}
		fInflateDone = true;
		fChanged.notify_all();
	}

	// Called with no batch being written and one inflated waiting.
	void WriteNext(std::unique_lock<std::mutex>& hold)
	{
		fWriting = true;
		int32 batch = fWritten;
		hold.unlock();
		bool ok = fWriter.Write(Slot(batch), RowsOf(batch), fSink);
		hold.lock();
		fWriting = false;
		if (!ok)
			fFailed = true;
		else
			fWritten++;
		fChanged.notify_all();
	}

	Inflater& fInflater;
	PngRowWriter& fWriter;
	PixelSink& fSink;
	const uint32 fHeight;
	const uint32 fBatchRows;
	const int32 fBatches;
	uint8* const fRing;

	std::mutex fLock;
	std::condition_variable fChanged;
	bool fInflating = false;  // a thread has taken the inflating
	bool fInflateDone = false;
	bool fWriting = false;    // a thread is writing batch fWritten
	bool fFailed = false;
	int32 fInflated = 0;  // batches in the ring or written
	int32 fWritten = 0;
};

}  // namespace

bool DecodePngWhole(const uint8* file, size_t length, const PngFormat& format, PixelSink& sink)
{
	PngRowWriter writer;
	if (format.height == 0 || !writer.Init(format))
		return false;
	size_t first = 0;
	if (!find_image_data(file, length, &first))
		return false;
	Inflater inflater(file, length, first);
	if (!inflater.Init())
		return false;
	size_t stride = writer.Stride();
	uint32 batchRows = uint32(std::max<size_t>(1, std::min<size_t>(format.height, kBatchBytes / stride)));
	std::unique_ptr<uint8[]> ring(new (std::nothrow) uint8[size_t(kRing) * batchRows * stride]);
	if (!ring)
		return false;
	Pipeline pipeline(inflater, writer, sink, format.height, batchRows, ring.get());
	// The second thread is one of its own rather than the band pool's: it works for as long as
	// the decode, and the pool stays free for the bands of others (drawing, another decode).
	std::thread second;
	if (pipeline.Batches() >= kBatchesForTwoThreads && band_pool::Threads() > 1) {
		try {
			second = std::thread([&pipeline] { pipeline.Work(); });
		} catch (const std::system_error&) {
			// One thread gets through alone.
		}
	}
	pipeline.Work();
	if (second.joinable())
		second.join();
	return pipeline.Succeeded();
}

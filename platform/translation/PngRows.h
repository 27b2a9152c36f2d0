// PNG rows after inflating: unfiltered and converted to B, G, R, A pixels. A 16-bit sample
// shows as its high byte; a row's filters work on each byte position of a pixel apart, so
// unless a tRNS colour must be matched in full, only the high bytes are unfiltered at all.
#pragma once

#include <memory>

#include "support/SupportDefs.h"

class PixelSink;
struct PngFormat;

// The bytes of one stored row after its filter byte, or 0 when the rows of this format are
// not read here (interlaced pictures, samples of fewer than 8 bits).
size_t PngRowBytes(const PngFormat& format);

// Turns stored rows (a filter byte, then PngRowBytes bytes) into pixels of the sink, in
// order from the top: each row is unfiltered against the one before it, which this object
// keeps. Holds two rows of samples, whatever the picture's height.
class PngRowWriter {
public:
	// False when the format's rows are not read here or memory for two rows runs out.
	bool Init(const PngFormat& format);
	// Bytes of one stored row, its filter byte included.
	size_t Stride() const { return fStride; }
	// Writes count stored rows from `stored` (count * Stride() bytes) as the next rows of the
	// sink. False when a row names an unknown filter: the rows before it are written.
	bool Write(const uint8* stored, uint32 count, PixelSink& sink);

private:
	using Unfilter = void (*)(uint8, const uint8*, const uint8*, uint8*, size_t);
	using Pack = void (*)(const uint8*, uint8*, uint32, const PngFormat&);

	const PngFormat* fFormat = nullptr;
	Unfilter fUnfilter = nullptr;
	Pack fPack = nullptr;
	size_t fStride = 0;
	size_t fSamples = 0;  // unfiltered bytes of a row
	std::unique_ptr<uint8[]> fRows;
	uint8* fPrevious = nullptr;  // the row above, unfiltered (zeros above the first)
	uint8* fCurrent = nullptr;
	uint32 fNext = 0;  // the sink row written next
};

// Passes B, G and R of count pixels through a 256-entry table.
void ApplyPngGamma(const uint8* table, uint8* pixels, size_t count);

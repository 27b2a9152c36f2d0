// The entropy-coded data of a sequential Huffman-coded JPEG, read far enough to let a decoder
// start in the middle of the picture: where each row of blocks begins and what the decoder
// carries into it (the DC predictions). Used to decode a picture in bands without any band
// re-reading the data above it (JpegBands.h).
#pragma once

#include <cstddef>
#include <vector>

#include "support/SupportDefs.h"

constexpr int kJpegMaxScanComponents = 4;
constexpr int kJpegMaxBlocksInMcu = 10;

struct JpegHuffmanTable {
	bool defined = false;
	uint8 counts[17] = {};  // codes of each length 1..16
	uint8 symbols[256] = {};
	int symbolCount = 0;
};

// The frame and its first scan, as the headers before the entropy-coded data give them.
struct JpegScanLayout {
	int32 width = 0, height = 0;
	bool sequentialHuffman = false;  // baseline or extended sequential, Huffman-coded, 8-bit
	int frameComponents = 0;
	size_t frameHeightAt = 0;  // where the frame header holds the picture's height
	size_t dataAt = 0;         // the first byte of the entropy-coded data
	int restartInterval = 0;   // in MCUs; 0 when the file has none
	int maxH = 1, maxV = 1;
	// The scan's components in their order, with their sampling and tables.
	int scanComponents = 0;
	struct Component {
		int h = 1, v = 1, dc = 0, ac = 0;
		int widthInBlocks = 0;
	} component[kJpegMaxScanComponents];
	bool fullScan = false;  // one scan holding every component, all coefficients at full precision
	JpegHuffmanTable dcTable[4], acTable[4];

	// Rows of pixels in a row of MCUs (an iMCU row), MCUs in one such row, and their count.
	int RowHeight() const { return maxV * 8; }
	int32 McusPerRow() const;
	int32 McuRowsPerRow() const;  // rows of MCUs in one iMCU row: more than 1 for one component
	int32 Rows() const { return (height + RowHeight() - 1) / RowHeight(); }
	int64 TotalMcus() const;
	// Whether any component is stored at fewer rows than the picture: the decoder then smooths
	// each row of pixels with its neighbours from the rows of blocks above and below.
	bool NeedsRowsAround() const;
};

// Reads the headers up to the first scan. False when they are not whole or not as the layout
// expects (any process is read; `sequentialHuffman` and `fullScan` say what the bands take).
bool ReadJpegScanLayout(const uint8* data, size_t length, JpegScanLayout* out);

// Where iMCU row `row` begins in the data: its first byte (from a byte boundary), and the DC
// predictions the decoder carries into it, per component of the scan.
struct JpegRowStart {
	int32 row = 0;
	size_t offset = 0;
	int dc[kJpegMaxScanComponents] = {};
};

// Reads the entropy-coded data without building anything, from the first row on. Only for
// layouts with sequentialHuffman, fullScan and no restart interval.
class JpegRowFinder {
public:
	JpegRowFinder(const uint8* data, size_t length, const JpegScanLayout& layout);
	~JpegRowFinder();
	// Whether the tables are whole and the layout one this finder reads.
	bool InitCheck() const { return fReady; }
	// Reads on to the first row at or after `row` (and before `row + reach`) whose data begins
	// on a byte boundary. False when no row in that reach does, or the data is damaged or ends
	// first (a code no table holds, a marker, a DC value out of range): bands are not used then.
	bool Next(int32 row, int32 reach, JpegRowStart* out);
	// Whether the reader met damage (after which Next is always false).
	bool Broken() const { return fBroken; }

	struct Lookup;  // a table's codes, looked up by their first bits
private:
	bool Row();  // reads one row

	const uint8* fData;
	const uint8* fEnd;
	const uint8* fAt;  // the next byte to go into the bit buffer
	uint64 fBits = 0;  // MSB first
	int fCount = 0;    // bits in fBits
	int fPad = 0;      // of which zeros put after the data's end
	int32 fRow = 0;    // the row the reader is at the start of
	int32 fMcusPerRow;
	int fBlocks = 0;
	struct Block {
		const Lookup* dc;
		const Lookup* ac;
		int component;
	} fBlock[kJpegMaxBlocksInMcu];
	int fDc[kJpegMaxScanComponents] = {};
	std::vector<Lookup> fLookups;
	bool fReady = false;
	bool fBroken = false;
};

// The restart markers of the first scan: where the data after each begins (offsets of the
// first byte after the marker), in order, every one the scan must have. False when they do not
// follow each other as a whole scan needs (a number out of turn, one missing, another marker
// between them) or the data ends first.
bool FindJpegRestarts(const uint8* data, size_t length, const JpegScanLayout& layout,
	std::vector<size_t>* after);

// Entropy-coded data for whole rows of blocks that a decoder reads before the band it is given:
// `rows` rows of flat blocks that leave the DC predictions at `dc` and end on a byte boundary, so
// that the file's data from a row start can follow them. Empty (false) when the tables lack the
// codes needed.
bool MakeJpegLeadIn(const JpegScanLayout& layout, const int dc[kJpegMaxScanComponents],
	std::vector<uint8>* out);

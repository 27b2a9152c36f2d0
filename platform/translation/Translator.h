// A translator reads one picture format: a cheap sniff of the first bytes, a header-only open,
// and a decode into a bitmap on request.
#pragma once

#include <memory>

#include "support/SupportDefs.h"

#include "graphics/Forward.h"

// What a translator made of a file. kNotMine lets the roster ask the next translator;
// the other failures end the read.
enum class TranslatorResult {
	kOk,
	kNotMine,     // not this translator's format
	kBroken,      // this format, but truncated, corrupt or hostile
	kCannotRead,  // this format, but a feature or a size the kit does not read
};

// What the header says, before any pixel is decoded.
struct PictureHeader {
	int32 width = 0;   // the stored size, before orientation
	int32 height = 0;
	bool hasAlpha = false;
	int orientation = 1;  // EXIF orientation 1..8 still to apply while writing the bitmap
};

// An open picture. It reads the bytes it was opened on, which outlive it.
class PictureDecoder {
public:
	virtual ~PictureDecoder() = default;
	const PictureHeader& Header() const { return fHeader; }
	// Writes the picture into bitmap, which has the upright size of Header() and is
	// B_RGBA32 when Header().hasAlpha, else B_RGB32.
	virtual TranslatorResult Decode(BBitmap* bitmap) = 0;

protected:
	PictureHeader fHeader;
};

class Translator {
public:
	// Identify sees at most this many leading bytes, which is all a refused file costs.
	static constexpr size_t kSniffBytes = 4096;

	virtual ~Translator() = default;
	virtual const char* Name() const = 0;
	// The MIME type of what it reads; always "image/...".
	virtual const char* MimeType() const = 0;
	// True when the leading bytes look like this format. Allocates nothing; thread-safe.
	virtual bool Identify(const uint8* bytes, size_t length) const = 0;
	// Parses the header of the whole file (data, length); allocates no pixels. On failure
	// returns nullptr and sets *result. Thread-safe: translators hold no mutable state.
	virtual std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const = 0;
};

// A translator reads one picture format. It is one row of the kit's table (Translators.cpp): a
// name, a MIME type, a cheap sniff of the first bytes, and an open that parses the header and
// hands back a decoder, which writes the pixels into a bitmap on request. The decoder itself
// is private to the format's .cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

	// Gives the bitmap to write, as Decode's, made at the first call (the same one at every
	// call after); nullptr when it cannot be had.
	using BitmapMaker = std::function<BBitmap*()>;
	// As Decode, for a decoder that asks for its bitmap only once it has pixels to write: a
	// codec that decodes into a frame of its own first would otherwise hold its working memory
	// and the picture's at once. kCannotRead when `make` gives nullptr. The roster decodes
	// through this; the default makes the bitmap first and decodes into it.
	virtual TranslatorResult DecodeWhenReady(const BitmapMaker& make)
	{
		BBitmap* bitmap = make();
		return bitmap != nullptr ? Decode(bitmap) : TranslatorResult::kCannotRead;
	}

protected:
	PictureHeader fHeader;
};

// True when the leading bytes (at most kSniffBytes of them) look like the format. Allocates
// nothing; thread-safe.
typedef bool (*TranslatorSniff)(const uint8* bytes, size_t length);
// Parses the header of the whole file (data, length); allocates no pixels. On failure returns
// nullptr and sets *result (never kOk then). Thread-safe: translators hold no mutable state.
typedef std::unique_ptr<PictureDecoder> (*TranslatorOpen)(const uint8* data, size_t length,
	TranslatorResult* result);

// One row of the table. Rows are plain constants: copy them freely, compare them by name.
struct TranslatorEntry {
	// Identify sees at most this many leading bytes, which is all a refused file costs.
	static constexpr size_t kSniffBytes = 4096;

	const char* name;      // "PNG", "JPEG XL": unique within the table
	const char* mimeType;  // what it reads; always "image/..."
	TranslatorSniff sniff;
	// The open of a built-in format; nullptr for a format whose decoder lives in `module`.
	TranslatorOpen open;
	// For a format decoded by a module loaded on first use: the module's file name without
	// folder ("glimmerpix-tiff.so"), which holds an open under the same `name`. Else nullptr.
	const char* module;

	// The built-in open, or the module's (loading it on first use). A module that cannot be
	// loaded makes the file one the kit cannot read.
	std::unique_ptr<PictureDecoder> Open(const uint8* data, size_t length,
		TranslatorResult* result) const;
	// Loads the row's module now, not at its first file (true for a built-in format); false
	// when it cannot be loaded. For a process that can load nothing later (the decoder helper).
	bool Load() const;
};

// From here on, a module not loaded yet counts as one that cannot be loaded (its formats are
// files the kit cannot read): for a process that can open no more files (the decoder helper).
// Each module loaded by then first opens what its libraries would otherwise open at their first
// picture (their plugins, loaders and the like), once.
void StopLoadingModules();

// The folders decoder modules are looked for in, in order: those of the program's run path (the
// build's module folder, or the installed library folder). The decoder helper lies there too.
std::vector<std::string> ModuleFolders();

// The open path decoders share: a Decoder made from args, whose
// `TranslatorResult Init(const uint8* data, size_t length)` parses the header. A format's open
// is usually just `return OpenDecoder<MyDecoder>(data, length, result);`.
template <class Decoder, class... Args>
std::unique_ptr<PictureDecoder> OpenDecoder(const uint8* data, size_t length,
	TranslatorResult* result, Args&&... args)
{
	auto decoder = std::make_unique<Decoder>(std::forward<Args>(args)...);
	*result = decoder->Init(data, length);
	if (*result != TranslatorResult::kOk)
		return nullptr;
	return decoder;
}

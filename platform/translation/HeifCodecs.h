// The HEVC (libde265) and AV1 (dav1d) decoders libheif decodes HEIF pictures with, registered
// with libheif above its own ones so that the caller chooses how many threads each decode may
// use: libheif's own libde265 decoder always keeps one, and its dav1d decoder takes every core.
// Their output is the same as libheif's own decoders' and the same on any thread count, but for
// the colour conversion they may take over from libheif (ColourOnThisThread).
#pragma once

#include <functional>

#include "support/SupportDefs.h"
#include "translation/HeifColour.h"

namespace heif_codecs {

// Registers both decoders with libheif, once, after heif_init; thread-safe. Where libheif refuses
// one, its own decoder for that format serves.
void Register();

// While one lives, a decoder made on this thread (libheif makes one on the thread that asked
// for the picture for each coded image it needs: the picture, each tile of a grid, the alpha
// plane) decodes on `threads` threads, this one included. Decoders made on any other thread
// (libheif's own tile threads, where they are used) use one thread each. Not nested.
class ThreadsOnThisThread {
public:
	explicit ThreadsOnThisThread(int32 threads);
	~ThreadsOnThisThread();
	ThreadsOnThisThread(const ThreadsOnThisThread&) = delete;
	ThreadsOnThisThread& operator=(const ThreadsOnThisThread&) = delete;
};

// While one lives, a decoder on this thread hands libheif an 8-bit YCbCr picture whose matrix
// the conversion knows (HeifColour.h) as R, G, B planes it converted itself, in bands, so that
// libheif converts nothing; `fileDescription` is the file's own colour description, or nullptr
// where the file states none (the codec's is taken). Everything else goes to libheif as the
// codec decoded it. Only for a picture without alpha: libheif decodes an alpha plane with the
// same decoders and takes it as it comes, which must stay Y. Not nested.
class ColourOnThisThread {
public:
	explicit ColourOnThisThread(const heif_colour::Description* fileDescription);
	~ColourOnThisThread();
	ColourOnThisThread(const ColourOnThisThread&) = delete;
	ColourOnThisThread& operator=(const ColourOnThisThread&) = delete;
};

// While one lives on a thread that also has a ColourOnThisThread, the first picture a decoder
// on this thread makes, when it is 8-bit YCbCr of a matrix the conversion knows and exactly
// width x height, is converted straight into the rows `rows` gives (called then, once, on this
// thread: B, G, R, A bytes, *stride apart; false when there are none), and libheif is handed
// in its place R, G, B planes of that size that nobody writes.
// Only for a primary picture libheif hands on as decoded (HeifBoxes.h) and decodes once,
// without alpha: nothing reads those planes then. Pictures() counts the pictures the decoders
// made meanwhile; Written() says whether the first went into the rows. Not nested.
class DirectOnThisThread {
public:
	using Rows = std::function<bool(uint8** pixels, size_t* stride)>;
	DirectOnThisThread(int32 width, int32 height, Rows rows);
	~DirectOnThisThread();
	DirectOnThisThread(const DirectOnThisThread&) = delete;
	DirectOnThisThread& operator=(const DirectOnThisThread&) = delete;

	int32 Pictures() const { return fPictures; }
	bool Written() const { return fWritten; }

private:
	friend struct DirectAccess;
	int32 fWidth, fHeight;
	Rows fRows;
	int32 fPictures = 0;
	bool fWritten = false;
};

}  // namespace heif_codecs

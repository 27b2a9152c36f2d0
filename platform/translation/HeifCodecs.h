// The HEVC (libde265) and AV1 (dav1d) decoders libheif decodes HEIF pictures with, registered
// with libheif above its own ones so that the caller chooses how many threads each decode may
// use: libheif's own libde265 decoder always keeps one, and its dav1d decoder takes every core.
// Their output is the same as libheif's own decoders' and the same on any thread count, but for
// the colour conversion they may take over from libheif (ColourOnThisThread).
#pragma once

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

}  // namespace heif_codecs

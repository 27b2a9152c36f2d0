// Where a decoder writes its pixels. An upright picture is written straight into the bitmap's
// memory; one that must be turned goes through a scratch buffer of the stored size and is
// turned while it is copied in.
#pragma once

#include <memory>

#include "support/SupportDefs.h"

#include "graphics/Forward.h"

class PixelSink {
public:
	// width and height are the stored size; the bitmap has the upright size.
	PixelSink(BBitmap* bitmap, int32 width, int32 height, int orientation);
	PixelSink(const PixelSink&) = delete;
	PixelSink& operator=(const PixelSink&) = delete;

	status_t InitCheck() const { return fPixels ? B_OK : B_NO_MEMORY; }
	// Rows of B, G, R, A bytes in stored order.
	uint8* Pixels() const { return fPixels; }
	size_t Stride() const { return fStride; }
	uint8* Row(int32 y) const { return fPixels + size_t(y) * fStride; }
	bool Direct() const { return fScratch == nullptr; }
	// Puts the pixels into the bitmap, turned as the orientation says.
	void Finish();

private:
	BBitmap* fBitmap;
	int32 fWidth, fHeight;
	int fOrientation;
	std::unique_ptr<uint8[]> fScratch;
	uint8* fPixels = nullptr;
	size_t fStride = 0;
};

// The upright size of a stored size under an EXIF orientation.
void UprightSize(int32 width, int32 height, int orientation, int32* outWidth, int32* outHeight);

// A small reading of a HEIF file's item boxes, enough to tell whether its primary picture is one
// coded image that libheif hands on as the codec decoded it: not a grid, an overlay or an
// identity, and with no property that turns, mirrors or crops it (or any other property not
// known to leave its pixels alone). Only such a picture may be decoded straight into the
// bitmap (HeifCodecs.h, DirectOnThisThread). Alpha is not looked at here: libheif's own
// reading of the file says whether there is an alpha plane.
#pragma once

#include <cstddef>

#include "support/SupportDefs.h"

namespace heif_boxes {

enum class Codec { kHevc, kAv1 };

struct Plain {
	Codec codec = Codec::kHevc;
	int32 width = 0;   // from its 'ispe' property
	int32 height = 0;
};

// True, with *plain set, when the file's primary item is one 'hvc1' or 'av01' image whose
// properties are only the codec's configuration, 'ispe' (exactly one), colour, pixel depth,
// pixel aspect and light levels. False for anything else, and for any box that does not fit
// where it stands, a size, count or index out of range, a version not known or a missing
// part: such files keep libheif's own route. Reads only within data[0, length); allocates
// nothing; thread-safe.
bool PrimaryIsPlain(const uint8* data, size_t length, Plain* plain);

}  // namespace heif_boxes

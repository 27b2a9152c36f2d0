// The life of a decoder helper after its start-up: it locks itself down, greets the viewer and
// then decodes one picture file after another, as the viewer hands them over, until the viewer
// closes its end of the socket pair.
#pragma once

#include <functional>

#include "graphics/GraphicsDefs.h"
#include "sandbox/DecodeProtocol.h"
#include "sandbox/Lockdown.h"

namespace helper_serve {

struct Picture {
	int memfd = -1;  // sealed, owned by whoever set it
	int32 width = 0;
	int32 height = 0;
	color_space space = B_RGB32;
};

// Decodes the picture file behind `file` (a descriptor the helper holds, read-only) into a
// sealed memfd (graphics/SharedBitmap.h), as `request` asks (its flags and pixel limit). Sets
// *picture only for kDecoded.
typedef std::function<DecodeStatus(int file, const DecodeRequest& request, Picture* picture)>
	DecodeFile;

// Done after each reply, while the viewer maps the picture: letting go of what the reply need
// not wait for.
typedef std::function<void()> BetweenPictures;

// Locks the process down with `settings`, greets on `socket` with what was applied, and serves
// requests until the viewer hangs up. A process that cannot lock itself down as far as
// lockdown::kRequired says so in its greeting and decodes nothing. Returns the exit status.
int Serve(int socket, const lockdown::Settings& settings, const DecodeFile& decode,
	const BetweenPictures& between = BetweenPictures());

}  // namespace helper_serve

// Locking a decoder helper down before it reads a byte of a picture: no new privileges, a
// seccomp filter that allows only what decoding needs and kills the process on anything else,
// Landlock where the kernel has it, and an address-space limit. What is already open and
// mapped (the decoder modules, fonts, the socket pair) stays usable; nothing new can be opened,
// connected, executed or traced.
#pragma once

#include <string>
#include <vector>

#include "support/SupportDefs.h"

namespace lockdown {

// Bits of what was applied.
constexpr uint32 kNoNewPrivileges = 1 << 0;
constexpr uint32 kSeccomp = 1 << 1;
constexpr uint32 kLandlock = 1 << 2;
constexpr uint32 kAddressSpace = 1 << 3;
// What a helper must have before it may decode; Landlock and the limit are extra walls.
constexpr uint32 kRequired = kNoNewPrivileges | kSeccomp;

// A helper's whole address space: four times the largest picture the kit holds (2^28 pixels
// of 4 bytes) covers the picture's memfd, the file it is read from and a decoder's own planes,
// while a decoder that allocates without bound fails at a few gigabytes, not at the machine's
// memory. Not applied under the address or thread sanitizer, whose shadow memory alone
// reserves terabytes of address space.
constexpr uint64 kAddressSpaceLimit = uint64(4) << 30;

struct Settings {
	// Folders the helper may still read beneath under Landlock (fonts and their caches, the
	// decoder modules). Folders that do not exist are left out.
	std::vector<std::string> readable;
	uint64 addressSpace = kAddressSpaceLimit;
};

struct Report {
	uint32 applied = 0;     // k* bits
	uint32 landlockAbi = 0;  // 0 when the kernel has no Landlock
};

// Applies everything it can, in the order that keeps each step possible (the limit, no new
// privileges, Landlock, the filter last). Once it returns with kSeccomp set, the process can
// no longer open a path, make a socket, connect, execute or trace; it may use memory and
// threads, read, map, seal and close descriptors it holds, send and receive on them, and read
// the clock. Irreversible; call once, from the helper only. The filter binds every thread of
// the process; Landlock binds the caller and the threads started after it, so no thread that
// lives on may be started before the call (a library's one-shot start-up thread may).
Report LockDown(const Settings& settings);

// The read-only folders a decoder helper needs: fonts and fontconfig's caches for text in
// SVG pictures, plus the folders of the decoder modules.
std::vector<std::string> DecoderFolders(const std::vector<std::string>& modules);

}  // namespace lockdown

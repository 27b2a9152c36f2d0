// A small pool of decoder helper processes and their supervision. Each helper decodes one
// picture at a time: the caller's descriptor of the picture file goes over the helper's socket
// pair, a sealed memfd of pixels comes back and becomes the bitmap. A helper that dies, hangs
// past the time limit or breaks the protocol costs that one picture: it is killed, reaped and
// replaced, and the caller hears kHelperFailed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Forward.h"
#include "sandbox/DecodeProtocol.h"

class DecoderPool {
public:
	// How long one picture may take in a helper, its start included, before the helper is
	// killed: far beyond any real picture's decode (a 2^28-pixel one takes a few seconds), so
	// only a helper that loops or waits for ever meets it.
	static constexpr int32 kPictureTimeLimitMs = 10000;
	// The most helpers a pool keeps: the most pictures the viewer decodes at once, each helper
	// decoding large JPEGs on up to four threads of its own.
	static constexpr int32 kMostHelpers = 4;
	// Helpers in a row that may end before their greeting (a broken installation, a system
	// that kills them at start) before the pool gives up on them.
	static constexpr int32 kMostFailedStarts = 3;

	struct Options {
		std::string program;  // the helper's executable, by full path
		std::vector<std::string> arguments;  // after the program's name
		int32 helpers = 1;    // clamped to 1 .. kMostHelpers
		int32 timeLimitMs = kPictureTimeLimitMs;
		// Start keeps the other helpers back until the first has given a picture back: for a
		// machine without cores to spare for every helper's start beside the program's own.
		bool oneByOne = false;
	};

	explicit DecoderPool(Options options);
	// Kills and reaps every helper.
	~DecoderPool();
	DecoderPool(const DecoderPool&) = delete;
	DecoderPool& operator=(const DecoderPool&) = delete;

	// Starts the helpers from a thread of its own and returns at once, so that they load their
	// decoders while the program starts; with `oneByOne`, the first at once and the others when
	// a picture has been given back or a caller waits for a helper. Decode starts them itself
	// when this was not called.
	void Start();

	// How one picture is to be decoded: DecodeRequest's flags and pixelLimit.
	struct Asked {
		uint32 flags = 0;
		uint64 pixelLimit = 0;
	};

	// Decodes the picture file behind `file` (a regular file the caller opened; it stays the
	// caller's). A new bitmap owned by the caller, or nullptr and *status says why. Blocks for
	// the decode, at most about the time limit; callable from any thread, up to `helpers`
	// decodes at once (more callers wait their turn).
	BBitmap* Decode(int file, DecodeStatus* status, const Asked& asked);
	BBitmap* Decode(int file, DecodeStatus* status) { return Decode(file, status, Asked()); }

	// False once a helper said it could not lock itself down, the program could not be started,
	// or kMostFailedStarts helpers in a row ended before they greeted: pictures cannot be
	// decoded here, and the caller decides what to do instead.
	bool Usable() const { return !fUnusable.load(); }

	// Counts since the pool was made, for tests and benchmarks.
	int32 HelpersStarted() const { return fStarted.load(); }
	int32 HelpersEnded() const { return fEnded.load(); }  // killed or found dead by the pool

private:
	struct Helper {
		pid_t pid = -1;
		int socket = -1;
		bool greeted = false;
		uint32 serial = 0;
	};

	bool Spawn(Helper* helper);
	void End(Helper* helper);
	bool TakeHelper(Helper* helper);
	void GiveBack(const Helper& helper);
	void Replace();
	status_t AwaitReadable(int socket, int64 deadline);
	BBitmap* Ask(Helper* helper, int file, const Asked& asked, DecodeStatus* status);

	Options fOptions;
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<Helper> fIdle;  // guarded by fLock
	int32 fLive = 0;            // helpers that exist, idle or busy; guarded by fLock
	bool fStarting = false;     // the starting thread still runs; guarded by fLock
	bool fClosing = false;      // the destructor runs; guarded by fLock
	int32 fWaiting = 0;         // callers waiting for an idle helper; guarded by fLock
	int32 fGivenBack = 0;       // pictures decoded and their helper given back; guarded by fLock
	std::atomic<bool> fUnusable{false};
	std::atomic<int32> fStarted{0};
	std::atomic<int32> fEnded{0};
	std::atomic<int32> fFailedStarts{0};  // in a row
};

// Reads a folder for an open panel on a thread of its own: the stat and MIME type of every
// entry, sent to the panel window in batches so that the window shows the first entries at once
// and stays responsive for large folders. Types come from the storage kit, which reads at most
// a few kilobytes of regular files and never opens anything else, so FIFOs and devices cannot
// block the reader either.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "support/SupportDefs.h"

#include "app/Forward.h"

// A batch: "generation" (int32), then per entry "name" (string), "type" (string, empty for
// none), "stat" (raw struct stat) and "dir" (bool); the last batch of a folder has "done" true,
// and "error" (int32) when the folder could not be read.
constexpr uint32 kPanelEntries = FourCC("gpPe");

class DirectoryReader {
public:
	// Batches go to `window` (not owned; the reader is stopped before the window goes).
	explicit DirectoryReader(BLooper* window);
	~DirectoryReader();
	DirectoryReader(const DirectoryReader&) = delete;
	DirectoryReader& operator=(const DirectoryReader&) = delete;

	// Stops any earlier reading, then reads `path`; its batches carry `generation`.
	void Start(const std::string& path, int32 generation);
	// Returns once the reading thread has ended; batches already sent stay queued.
	void Stop();

	// Entries per batch: small enough that the first rows show at once, large enough that a
	// folder of 10,000 entries takes a few dozen messages.
	static constexpr int32 kBatchSize = 200;

private:
	void Read(std::string path, int32 generation);
	bool Send(BMessage* batch);

	BLooper* fWindow;
	std::thread fThread;
	std::atomic<bool> fStopping{false};
};

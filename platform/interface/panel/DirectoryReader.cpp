/*
 * A worker thread lists one folder, stats each entry and posts the results to the window in
 * batches. Start joins the previous thread before launching the next, so one reader never runs two
 * at once. The stop flag is checked between entries and between attempts to post. Batches of an
 * earlier folder may still be queued after a restart; the generation in each tells them apart.
 */
#include "interface/panel/DirectoryReader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/Looper.h"
#include "app/Message.h"
#include "storage/EntryRef.h"
#include "storage/MimeType.h"

namespace {

// A full window queue is waited out in steps this long, watching for a stop.
constexpr auto kFullQueueRetry = std::chrono::milliseconds(5);

bool IsDotOrDotDot(const char* name)
{
	return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

DirectoryReader::DirectoryReader(BLooper* window) : fWindow(window)
{
}

DirectoryReader::~DirectoryReader()
{
	Stop();
}

void DirectoryReader::Start(const std::string& path, int32 generation)
{
	Stop();
	// Reset only after the join, or the old thread could miss the stop and read on.
	fStopping = false;
	fThread = std::thread(&DirectoryReader::Read, this, path, generation);
}

void DirectoryReader::Stop()
{
	fStopping = true;
	// Not joinable before the first Start or after an earlier join, so Stop can be called
	// repeatedly.
	if (fThread.joinable())
		fThread.join();
}

bool DirectoryReader::Send(BMessage* batch)
{
	while (!fStopping) {
		status_t status = fWindow->PostMessage(batch);
		// Only a full queue is retried; any other failure ends the sending.
		if (status != B_WOULD_BLOCK)
			return status == B_OK;
		std::this_thread::sleep_for(kFullQueueRetry);
	}
	return false;
}

void DirectoryReader::Read(std::string path, int32 generation)
{
	auto newBatch = [generation]() {
		BMessage batch(kPanelEntries);
		batch.AddInt32("generation", generation);
		return batch;
	};
	BMessage batch = newBatch();

	int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	struct stat dirStat = {};
	DIR* dir = nullptr;
	if (fd >= 0 && fstat(fd, &dirStat) == 0)
		dir = fdopendir(fd);
	if (dir == nullptr) {
		// errno is read before close, which could overwrite it. The descriptor is still ours here,
		// whereas after a successful fdopendir closedir closes it.
		batch.AddInt32("error", status_from_errno(errno));
		if (fd >= 0)
			close(fd);
		batch.AddBool("done", true);
		Send(&batch);
		return;
	}

	int32 inBatch = 0;
	while (!fStopping) {
		errno = 0;
		struct dirent* d = readdir(dir);
		if (d == nullptr)
			break;
		if (IsDotOrDotDot(d->d_name))
			continue;
		struct stat st = {};
		if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
			continue;  // gone since the folder was listed
		bool isDirectory = S_ISDIR(st.st_mode);
		// A link to a folder counts as a folder and a dangling one does not, while "stat" still
		// describes the link itself.
		if (S_ISLNK(st.st_mode)) {
			struct stat target = {};
			isDirectory = fstatat(dirfd(dir), d->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
		}
		entry_ref ref(dirStat.st_dev, dirStat.st_ino, d->d_name, path.c_str());
		std::string type;
		if (get_entry_mime_type(ref, &type) != B_OK)
			type.clear();

		batch.AddString("name", d->d_name);
		batch.AddString("type", type);
		batch.AddData("stat", B_RAW_TYPE, &st, sizeof st);
		batch.AddBool("dir", isDirectory);
		if (++inBatch == kBatchSize) {
			if (!Send(&batch))
				break;
			batch = newBatch();
			inBatch = 0;
		}
	}
	closedir(dir);
	if (fStopping)
		return;
	// This batch may hold no entries: a folder of 400 sends two full batches, then an empty one
	// with "done".
	batch.AddBool("done", true);
	Send(&batch);
}

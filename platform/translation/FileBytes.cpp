#include "translation/FileBytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace file_bytes {

namespace {

struct Mapping {
	const uint8* data;
	size_t length;
	size_t released;  // the leading bytes already let go of, whole pages
};

std::mutex gLock;
std::vector<Mapping> gMappings;

size_t page_size()
{
	static const size_t size = size_t(sysconf(_SC_PAGESIZE));
	return size;
}

}  // namespace

MappedFile::MappedFile(const uint8* data, size_t length)
	:
	fData(data)
{
	std::lock_guard<std::mutex> hold(gLock);
	gMappings.push_back(Mapping{data, length, 0});
}

MappedFile::~MappedFile()
{
	std::lock_guard<std::mutex> hold(gLock);
	auto found = std::find_if(gMappings.begin(), gMappings.end(),
		[this](const Mapping& mapping) { return mapping.data == fData; });
	if (found != gMappings.end())
		gMappings.erase(found);
}

void DoneBefore(const uint8* upto)
{
	std::lock_guard<std::mutex> hold(gLock);
	for (Mapping& mapping : gMappings) {
		if (upto < mapping.data || upto > mapping.data + mapping.length)
			continue;
		size_t end = size_t(upto - mapping.data) / page_size() * page_size();
		if (end <= mapping.released)
			return;
		// Pages of a private file mapping that were never written are only the file's: dropping
		// them loses nothing, and a later read maps them in again.
		uint8* from = const_cast<uint8*>(mapping.data) + mapping.released;
		if (madvise(from, end - mapping.released, MADV_DONTNEED) == 0)
			mapping.released = end;
		return;
	}
}

}  // namespace file_bytes

// Feeds arbitrary bytes, cut at arbitrary places, to the socket frame reader.
#include <cstdlib>

#include "ipc/FrameReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	// The first byte chooses how the rest is chunked, as a socket would cut it.
	size_t chunk = size_t(data[0]) + 1;
	data++;
	size--;
	ipc::FrameReader reader;
	for (size_t at = 0; at < size && reader.Status() == B_OK; at += chunk) {
		reader.Feed(data + at, size - at < chunk ? size - at : chunk);
		ipc::Frame frame;
		while (reader.Next(&frame)) {
			if (frame.payload.size() > ipc::kMaxFramePayload || frame.kind < ipc::kFrameMessage
				|| frame.kind > ipc::kFrameReply)
				abort();
		}
	}
	return 0;
}

// Flattened messages from outside bytes: reading any bytes either fails cleanly or gives a
// message whose own flattened form reads back to the same message and the same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Message.h"
#include "support/DataIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK) {
		// The stream reader must agree with the buffer reader.
		BMemoryIO stream(data, size);
		BMessage fromStream;
		if (fromStream.Unflatten(&stream) == B_OK)
			abort();
		return 0;
	}
	std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
	if (message.Flatten(bytes.data(), ssize_t(bytes.size())) != B_OK)
		abort();
	// The form is canonical: what was accepted is exactly what we write.
	if (bytes.size() > size || memcmp(bytes.data(), data, bytes.size()) != 0)
		abort();
	BMessage again;
	if (again.Unflatten(bytes.data(), bytes.size()) != B_OK || !again.IsSameAs(message))
		abort();
	BMemoryIO stream(data, size);
	BMessage fromStream;
	if (fromStream.Unflatten(&stream) != B_OK || !fromStream.IsSameAs(message))
		abort();
	// Reading nested messages and refs out of an accepted message must hold too.
	for (int32 i = 0;; i++) {
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		if (message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) != B_OK)
			break;
		for (int32 j = 0; j < count; j++) {
			if (type == B_MESSAGE_TYPE) {
				BMessage nested;
				if (message.FindMessage(name, j, &nested) != B_OK)
					abort();
			} else if (type == B_REF_TYPE) {
				entry_ref ref;
				if (message.FindRef(name, j, &ref) != B_OK)
					abort();
			}
		}
	}
	return 0;
}

// Inside the kit: the checks every item passes, whether it is added by a caller or read from
// flattened bytes, and the flattened form's parser.
#pragma once

#include <sys/types.h>

#include "app/Message.h"
#include "support/SupportDefs.h"

// The fixed size of an item of `type`, or 0 for the types whose items vary in size.
size_t message_fixed_item_size(type_code type);
// B_OK when `size` bytes at `data` are a well-formed item of `type` at nesting `depth`
// (the depth of the message that holds the item).
status_t message_check_item(type_code type, const void* data, size_t size, int32 depth);
// Parses one flattened message of exactly `size` bytes at nesting `depth` into *message (which
// may be NULL to check only). *message is changed only on success.
status_t message_parse(const uint8* data, size_t size, int32 depth, BMessage* message);
// The flattened form's header: magic, version, body size, what.
constexpr size_t kMessageHeaderSize = 16;
// Reads the body size from a header; B_BAD_DATA when the header is not ours.
status_t message_header_body_size(const uint8* header, size_t* bodySize);

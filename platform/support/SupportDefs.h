// Basic types, status codes and type codes shared by every kit and by the viewer.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width integer names, one status type and one packer of four-character codes, from which
// the constants below are built at compile time. A status is B_OK (zero) or a negative number:
// apart from B_ERROR, each error is a small offset from the base of its range, and each base is an
// offset from the lowest 32-bit value. The type codes of message fields are unsigned and come from
// FourCC, so they share nothing with the status numbers.
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds
typedef uint32 type_code;
typedef int32 team_id;
typedef int32 thread_id;

// Four-character codes: the first character lands in the most significant byte.
constexpr uint32 FourCC(const char (&s)[5])
{
	// Each character passes through uint8 first: where char is signed, a byte above 0x7f would
	// otherwise widen with its high bits set and spoil the characters to its left. "BOOL" gives
	// 0x424f4f4c. The parameter is an array of five, four characters and the terminator, so a
	// shorter or longer literal does not compile.
	return (uint32(uint8(s[0])) << 24) | (uint32(uint8(s[1])) << 16) | (uint32(uint8(s[2])) << 8)
		| uint32(uint8(s[3]));
}

// The largest bigtime_t there is, so adding any positive time to it overflows.
constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Status codes. B_OK and B_ERROR, then the error ranges below B_ERRORS_END.
constexpr status_t B_OK = 0;
// Lies outside the ranges below: -1 is greater than B_ERRORS_END, so a comparison against that
// bound does not cover it.
constexpr status_t B_ERROR = -1;

// The lowest status_t. Offsets count upwards from it and stay negative up to B_ERRORS_END.
constexpr status_t B_GENERAL_ERROR_BASE = INT32_MIN;               // 0x80000000
constexpr status_t B_APP_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x3000;
constexpr status_t B_INTERFACE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x4000;
constexpr status_t B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000;
// By value this base sits between the interface and storage bases, which leaves the interface
// range 0x800 numbers before the two meet.
constexpr status_t B_TRANSLATION_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x4800;
constexpr status_t B_ERRORS_END = B_GENERAL_ERROR_BASE + 0xffff;   // 0x8000FFFF

// Offset 0 makes this INT32_MIN itself, which has no positive counterpart, so negating it
// overflows.
constexpr status_t B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0;
constexpr status_t B_IO_ERROR = B_GENERAL_ERROR_BASE + 1;
constexpr status_t B_PERMISSION_DENIED = B_GENERAL_ERROR_BASE + 2;
constexpr status_t B_BAD_INDEX = B_GENERAL_ERROR_BASE + 3;
constexpr status_t B_BAD_TYPE = B_GENERAL_ERROR_BASE + 4;
constexpr status_t B_BAD_VALUE = B_GENERAL_ERROR_BASE + 5;
constexpr status_t B_MISMATCHED_VALUES = B_GENERAL_ERROR_BASE + 6;
constexpr status_t B_NAME_NOT_FOUND = B_GENERAL_ERROR_BASE + 7;
constexpr status_t B_NAME_IN_USE = B_GENERAL_ERROR_BASE + 8;
constexpr status_t B_TIMED_OUT = B_GENERAL_ERROR_BASE + 9;
constexpr status_t B_INTERRUPTED = B_GENERAL_ERROR_BASE + 10;
constexpr status_t B_WOULD_BLOCK = B_GENERAL_ERROR_BASE + 11;
constexpr status_t B_CANCELED = B_GENERAL_ERROR_BASE + 12;
constexpr status_t B_NO_INIT = B_GENERAL_ERROR_BASE + 13;
constexpr status_t B_BUSY = B_GENERAL_ERROR_BASE + 14;
constexpr status_t B_NOT_ALLOWED = B_GENERAL_ERROR_BASE + 15;
constexpr status_t B_BAD_DATA = B_GENERAL_ERROR_BASE + 16;
constexpr status_t B_UNSUPPORTED = B_GENERAL_ERROR_BASE + 17;

constexpr status_t B_BAD_REPLY = B_APP_ERROR_BASE + 0;
constexpr status_t B_DUPLICATE_REPLY = B_APP_ERROR_BASE + 1;
constexpr status_t B_MESSAGE_TO_SELF = B_APP_ERROR_BASE + 2;
constexpr status_t B_BAD_HANDLER = B_APP_ERROR_BASE + 3;
constexpr status_t B_ALREADY_RUNNING = B_APP_ERROR_BASE + 4;
constexpr status_t B_LAUNCH_FAILED = B_APP_ERROR_BASE + 5;
constexpr status_t B_BAD_PORT_ID = B_APP_ERROR_BASE + 6;
constexpr status_t B_BAD_TEAM_ID = B_APP_ERROR_BASE + 7;
constexpr status_t B_MESSAGE_TOO_LARGE = B_APP_ERROR_BASE + 8;

// The offsets in this range skip 1, 7, 8 and 11, so a code's number does not follow from its place
// in the list.
constexpr status_t B_FILE_ERROR = B_STORAGE_ERROR_BASE + 0;
constexpr status_t B_FILE_EXISTS = B_STORAGE_ERROR_BASE + 2;
constexpr status_t B_ENTRY_NOT_FOUND = B_STORAGE_ERROR_BASE + 3;
constexpr status_t B_NAME_TOO_LONG = B_STORAGE_ERROR_BASE + 4;
constexpr status_t B_NOT_A_DIRECTORY = B_STORAGE_ERROR_BASE + 5;
constexpr status_t B_DIRECTORY_NOT_EMPTY = B_STORAGE_ERROR_BASE + 6;
constexpr status_t B_IS_A_DIRECTORY = B_STORAGE_ERROR_BASE + 9;
constexpr status_t B_NO_MORE_FDS = B_STORAGE_ERROR_BASE + 10;  // the process or system is out of descriptors
constexpr status_t B_LINK_LIMIT = B_STORAGE_ERROR_BASE + 12;
constexpr status_t B_BUSTED_PIPE = B_STORAGE_ERROR_BASE + 13;

constexpr status_t B_NO_TRANSLATOR = B_TRANSLATION_ERROR_BASE + 0;
constexpr status_t B_ILLEGAL_DATA = B_TRANSLATION_ERROR_BASE + 1;

// Maps an errno value to the closest status code.
status_t status_from_errno(int error);

// Type codes of message fields.
enum : type_code {
	// The text decides the value, not the constant's name: B_INT32_TYPE is "LONG", 0x4c4f4e47.
	B_ANY_TYPE = FourCC("ANYT"),
	B_BOOL_TYPE = FourCC("BOOL"),
	B_INT8_TYPE = FourCC("BYTE"),
	B_INT16_TYPE = FourCC("SHRT"),
	B_INT32_TYPE = FourCC("LONG"),
	B_INT64_TYPE = FourCC("LLNG"),
	B_UINT8_TYPE = FourCC("UBYT"),
	B_UINT16_TYPE = FourCC("USHT"),
	B_UINT32_TYPE = FourCC("ULNG"),
	B_UINT64_TYPE = FourCC("ULLG"),
	B_FLOAT_TYPE = FourCC("FLOT"),
	B_DOUBLE_TYPE = FourCC("DBLE"),
	B_STRING_TYPE = FourCC("CSTR"),
	B_RECT_TYPE = FourCC("RECT"),
	B_POINT_TYPE = FourCC("BPNT"),
	B_REF_TYPE = FourCC("RREF"),
	B_RAW_TYPE = FourCC("RAWT"),
	B_MESSAGE_TYPE = FourCC("MSGG"),
	B_MESSENGER_TYPE = FourCC("MSNG"),
	B_POINTER_TYPE = FourCC("PNTR"),
	B_MIME_TYPE = FourCC("MIME"),
};

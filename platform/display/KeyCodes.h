// The key bytes and modifier bits of key events. The display kit produces them and the window
// kit hands them on (interface/InterfaceDefs.h includes this), so both name them from here.
#pragma once

#include "support/SupportDefs.h"

// The single bytes that named keys carry in a B_KEY_DOWN's "bytes" field. Printable keys carry
// their UTF-8 text instead.
enum : uint8 {
	B_BACKSPACE = '\x08',
	B_RETURN = '\x0a',
	B_ENTER = '\x0a',
	B_SPACE = '\x20',
	B_TAB = '\x09',
	B_ESCAPE = '\x1b',
	B_LEFT_ARROW = '\x1c',
	B_RIGHT_ARROW = '\x1d',
	B_UP_ARROW = '\x1e',
	B_DOWN_ARROW = '\x1f',
	B_INSERT = '\x05',
	B_DELETE = '\x7f',
	B_HOME = '\x01',
	B_END = '\x04',
	B_PAGE_UP = '\x0b',
	B_PAGE_DOWN = '\x0c',
	B_FUNCTION_KEY = '\x10',
};

// Modifier bits of the "modifiers" field, by bit number. The command key is Ctrl: B_COMMAND_KEY and
// B_CONTROL_KEY are set together whenever Ctrl is held.
enum : uint32 {
	B_SHIFT_KEY = 1u << 0,
	B_COMMAND_KEY = 1u << 1,
	B_CONTROL_KEY = 1u << 2,
	B_CAPS_LOCK = 1u << 3,
	B_SCROLL_LOCK = 1u << 4,
	B_NUM_LOCK = 1u << 5,
	B_OPTION_KEY = 1u << 6,
	B_MENU_KEY = 1u << 7,
	B_LEFT_SHIFT_KEY = 1u << 8,
	B_RIGHT_SHIFT_KEY = 1u << 9,
	B_LEFT_COMMAND_KEY = 1u << 10,
	B_RIGHT_COMMAND_KEY = 1u << 11,
	B_LEFT_CONTROL_KEY = 1u << 12,
	B_RIGHT_CONTROL_KEY = 1u << 13,
	B_LEFT_OPTION_KEY = 1u << 14,
	B_RIGHT_OPTION_KEY = 1u << 15,
};

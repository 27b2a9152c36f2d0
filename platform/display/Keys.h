// The one place that turns key presses into the kit's key events, so that every backend (and
// the keys a test injects) produce the same "bytes", "key", "modifiers" and "raw_char".
#pragma once

#include <string>

#include "display/DisplayTypes.h"
#include "display/KeyCodes.h"

namespace display {

// Keys that carry one control byte instead of text.
enum class NamedKey {
	kHome,
	kEnd,
	kPageUp,
	kPageDown,
	kLeft,
	kRight,
	kUp,
	kDown,
	kDelete,
	kInsert,
	kBackspace,
	kEnter,
	kTab,
	kEscape,
	kFunction,
};

// The byte and the scan code (USB usage number) of a named key.
uint8 NamedKeyByte(NamedKey key);
int32 NamedKeyScanCode(NamedKey key);

// A named key pressed with modifiers.
Event NamedKeyEvent(WindowId window, NamedKey key, uint32 modifiers);
// Text typed (one character, UTF-8, keypad included): "bytes" is the text.
Event TextKeyEvent(WindowId window, const std::string& text, int32 scanCode, uint32 modifiers);
// A printable key held with the command key: no text arrives then, so the key's own
// character (lower case for letters) is the "bytes" and the "raw_char".
Event CommandKeyEvent(WindowId window, char character, int32 scanCode, uint32 modifiers);

// The scan code of an ASCII character on a US layout, 0 when there is none.
int32 ScanCodeForCharacter(char c);

}  // namespace display

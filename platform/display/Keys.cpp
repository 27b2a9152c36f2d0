/*
 * Turns key presses into key-down events and maps characters to scan codes. Named keys take both
 * their byte and their scan code from the one table in InfoOf, so the two lookups and
 * NamedKeyEvent agree. Text and command-key events get the scan code from the caller, who can find
 * it with ScanCodeForCharacter. The code keeps no state between calls.
 */
#include "display/Keys.h"

#include <cctype>

namespace display {

namespace {

struct NamedKeyInfo {
	uint8 byte;
	int32 scanCode;
};

NamedKeyInfo InfoOf(NamedKey key)
{
	switch (key) {
		case NamedKey::kHome: return {B_HOME, 74};
		case NamedKey::kEnd: return {B_END, 77};
		case NamedKey::kPageUp: return {B_PAGE_UP, 75};
		case NamedKey::kPageDown: return {B_PAGE_DOWN, 78};
		case NamedKey::kLeft: return {B_LEFT_ARROW, 80};
		case NamedKey::kRight: return {B_RIGHT_ARROW, 79};
		case NamedKey::kUp: return {B_UP_ARROW, 82};
		case NamedKey::kDown: return {B_DOWN_ARROW, 81};
		case NamedKey::kDelete: return {B_DELETE, 76};
		case NamedKey::kInsert: return {B_INSERT, 73};
		case NamedKey::kBackspace: return {B_BACKSPACE, 42};
		case NamedKey::kEnter: return {B_ENTER, 40};
		case NamedKey::kTab: return {B_TAB, 43};
		case NamedKey::kEscape: return {B_ESCAPE, 41};
		case NamedKey::kFunction: return {B_FUNCTION_KEY, 58};
	}
	return {0, 0};
}

// The first code point of UTF-8 text, or 0.
int32 FirstCodePoint(const std::string& text)
{
	if (text.empty())
		return 0;
	// Bytes past the end read as 0, so a sequence cut short still gives a number and nothing is
	// read out of range.
	auto b = [&](size_t i) { return i < text.size() ? uint8(text[i]) : uint8(0); };
	uint8 c = b(0);
	if (c < 0x80)
		return c;
	// The lead byte's high bits tell the length. For the bytes C3 A9 this gives (0x03 << 6) | 0x29
	// = 0xE9.
	if ((c & 0xe0) == 0xc0)
		return ((c & 0x1f) << 6) | (b(1) & 0x3f);
	if ((c & 0xf0) == 0xe0)
		return ((c & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
	if ((c & 0xf8) == 0xf0)
		return ((c & 0x07) << 18) | ((b(1) & 0x3f) << 12) | ((b(2) & 0x3f) << 6) | (b(3) & 0x3f);
	return c;
}

}  // namespace

uint8 NamedKeyByte(NamedKey key)
{
	return InfoOf(key).byte;
}

int32 NamedKeyScanCode(NamedKey key)
{
	return InfoOf(key).scanCode;
}

Event NamedKeyEvent(WindowId window, NamedKey key, uint32 modifiers)
{
	Event e;
	e.kind = EventKind::kKeyDown;
	e.window = window;
	NamedKeyInfo info = InfoOf(key);
	e.bytes = std::string(1, char(info.byte));
	e.key = info.scanCode;
	e.modifiers = modifiers;
	e.rawChar = info.byte;
	return e;
}

Event TextKeyEvent(WindowId window, const std::string& text, int32 scanCode, uint32 modifiers)
{
	Event e;
	e.kind = EventKind::kKeyDown;
	e.window = window;
	e.bytes = text;
	e.key = scanCode;
	e.modifiers = modifiers;
	int32 code = FirstCodePoint(text);
	// Only ASCII is lowered, since tolower takes no value above an unsigned char's. "A" keeps its
	// capital in the bytes but gives 97 here.
	e.rawChar = code < 0x80 ? std::tolower(code) : code;
	return e;
}

Event CommandKeyEvent(WindowId window, char character, int32 scanCode, uint32 modifiers)
{
	// A negative char must not reach tolower, hence the cast.
	char c = char(std::tolower(static_cast<unsigned char>(character)));
	Event e;
	e.kind = EventKind::kKeyDown;
	e.window = window;
	e.bytes = std::string(1, c);
	e.key = scanCode;
	e.modifiers = modifiers;
	e.rawChar = uint8(c);
	return e;
}

int32 ScanCodeForCharacter(char c)
{
	c = char(std::tolower(static_cast<unsigned char>(c)));
	if (c >= 'a' && c <= 'z')
		return 4 + (c - 'a');
	// 1 to 9 run from 30 to 38 and 0 follows at 39, so 0 needs its own case below; '3' gives 30 +
	// 2 = 32.
	if (c >= '1' && c <= '9')
		return 30 + (c - '1');
	switch (c) {
		case '0': return 39;
		case ' ': return 44;
		case '-': return 45;
		case '=': case '+': return 46;
		case '[': return 47;
		case ']': return 48;
		case '\\': return 49;
		case ';': return 51;
		case '\'': return 52;
		case '`': return 53;
		case ',': return 54;
		case '.': return 55;
		case '/': return 56;
		case '*': return 85;  // the keypad's
		default: return 0;
	}
}

}  // namespace display

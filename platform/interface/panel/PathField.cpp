#include "interface/panel/PathField.h"

#include <cmath>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Window.h"

namespace {

constexpr float kTextInset = 4;
constexpr rgb_color kBackColor = {0xff, 0xff, 0xff, 0xff};
constexpr rgb_color kEdgeColor = {0x70, 0x70, 0x70, 0xff};
constexpr rgb_color kFocusEdgeColor = {0x3c, 0x6e, 0xb4, 0xff};
constexpr rgb_color kTextColor = {0x10, 0x10, 0x10, 0xff};

// Leading bytes of a UTF-8 sequence, as opposed to its continuation bytes.
bool IsLeadByte(char c)
{
	return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
}

}  // namespace

PathField::PathField(BRect frame)
	: BView(frame, "path", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE)
{
	SetViewColor(kBackColor);
}

PathField::~PathField() = default;

void PathField::SetText(const std::string& text)
{
	fText = text;
	Invalidate();
}

void PathField::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	Invalidate();
}

void PathField::Draw(BRect /*updateRect*/)
{
	BRect b = Bounds();
	SetHighColor(kBackColor);
	FillRect(b);
	SetHighColor(IsFocus() ? kFocusEdgeColor : kEdgeColor);
	StrokeRect(b);

	font_height h;
	GetFontHeight(&h);
	float baseline = std::floor(b.top + (b.Height() + 1 - (h.ascent + h.descent)) / 2 + h.ascent);
	// A long path shows its end, where the typing happens.
	float width = StringWidth(fText.c_str());
	float x = std::min(b.left + kTextInset, b.right - kTextInset - width);
	SetHighColor(kTextColor);
	DrawString(fText.c_str(), BPoint(x, baseline));
	if (IsFocus()) {
		float caret = x + width + 1;
		StrokeLine(BPoint(caret, baseline - h.ascent), BPoint(caret, baseline + h.descent));
	}
}

void PathField::MouseDown(BPoint /*where*/)
{
	MakeFocus(true);
}

void PathField::KeyDown(const char* bytes, int32 numBytes)
{
	// A key with Ctrl is a shortcut, never text, whether or not a menu took it (AltGr and Alt
	// still type: some layouts put "/" or "@" there).
	int32 mods = int32(modifiers());
	if (BMessage* key = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		key->FindInt32("modifiers", &mods);
	if ((uint32(mods) & (B_COMMAND_KEY | B_CONTROL_KEY)) != 0) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	if (numBytes == 1 && bytes[0] == B_BACKSPACE) {
		while (!fText.empty()) {
			char last = fText.back();
			fText.pop_back();
			if (IsLeadByte(last))
				break;
		}
		Invalidate();
		return;
	}
	// Printable text only: control characters are keys for someone else.
	if (numBytes >= 1 && static_cast<unsigned char>(bytes[0]) >= 0x20 && bytes[0] != B_DELETE) {
		fText.append(bytes, size_t(numBytes));
		Invalidate();
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

/*
 * Draws a push button and turns a press and release of the mouse into a message. MouseDown starts
 * tracking, MouseMoved notes whether the pointer is still over the button, and MouseUp ends
 * tracking and calls Invoke if the release was inside. The handlers set flags and invalidate; Draw
 * picks colours and frame from those flags.
 */
#include "interface/Button.h"

#include <cmath>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/Window.h"

namespace {

constexpr rgb_color kFaceColor = {0xe6, 0xe6, 0xe6, 0xff};
constexpr rgb_color kPressedColor = {0xb4, 0xb4, 0xb4, 0xff};
constexpr rgb_color kEdgeColor = {0x70, 0x70, 0x70, 0xff};
constexpr rgb_color kDefaultEdgeColor = {0x30, 0x50, 0x90, 0xff};
constexpr rgb_color kLightColor = {0xff, 0xff, 0xff, 0xff};
constexpr rgb_color kTextColor = {0x10, 0x10, 0x10, 0xff};

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags | B_WILL_DRAW), BInvoker(message, nullptr),
	  fLabel(label ? label : "")
{
}

BButton::~BButton() = default;

void BButton::SetLabel(const char* label)
{
	fLabel = label ? label : "";
	Invalidate();
}

void BButton::MakeDefault(bool isDefault)
{
	fDefault = isDefault;
	Invalidate();
}

// Sends a copy, so that the "source" pointer is not added to the caller's message or to the
// button's own, which serves again at the next click. Without a valid target the copy goes to the
// window; without a window the result is B_BAD_HANDLER.
status_t BButton::Invoke(BMessage* message)
{
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;
	BMessage copy(*source);
	copy.AddPointer("source", this);
	if (Messenger().IsValid())
		return BInvoker::Invoke(&copy);
	if (Window() == nullptr)
		return B_BAD_HANDLER;
	return Window()->PostMessage(&copy, Window());
}

void BButton::Draw(BRect /*updateRect*/)
{
	BRect b = Bounds();
	SetHighColor(fPressed ? kPressedColor : kFaceColor);
	FillRect(b);
	SetHighColor(kLightColor);
	StrokeLine(BPoint(b.left + 1, b.bottom - 1), BPoint(b.left + 1, b.top + 1));
	StrokeLine(BPoint(b.left + 1, b.top + 1), BPoint(b.right - 1, b.top + 1));
	SetHighColor(fDefault ? kDefaultEdgeColor : kEdgeColor);
	StrokeRect(b);
	// The second frame runs over the light lines one pixel in, so it has to be drawn after them.
	if (fDefault)
		StrokeRect(b.InsetByCopy(1, 1));

	font_height h;
	GetFontHeight(&h);
	float width = StringWidth(fLabel.c_str());
	// Width() is one less than the pixels covered, hence the + 1: in a button from 0 to 99, a text
	// 40 wide starts at (99 + 1 - 40) / 2 = 30.
	float x = std::floor(b.left + (b.Width() + 1 - width) / 2);
	float y = std::floor(b.top + (b.Height() + 1 - (h.ascent + h.descent)) / 2 + h.ascent);
	SetHighColor(kTextColor);
	DrawString(fLabel.c_str(), BPoint(x, y));
}

void BButton::MouseDown(BPoint /*where*/)
{
	fTracking = true;
	fPressed = true;
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
}

void BButton::MouseMoved(BPoint where, uint32 /*transit*/, const BMessage* /*dragMessage*/)
{
	if (!fTracking)
		return;
	bool over = Bounds().Contains(where);
	if (over != fPressed) {
		fPressed = over;
		Invalidate();
	}
}

void BButton::MouseUp(BPoint where)
{
	if (!fTracking)
		return;
	fTracking = false;
	fPressed = false;
	Invalidate();
	if (Bounds().Contains(where))
		Invoke();
}

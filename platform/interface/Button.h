// A push button: a label in a raised frame that sends its message when clicked. The default
// button of a window is drawn with a heavier frame; the window decides what Enter does.
#pragma once

#include <string>

#include "app/Invoker.h"
#include "interface/View.h"

class BButton : public BView, public BInvoker {
public:
	// Takes ownership of `message`. Without a target set, the message goes to the window.
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	~BButton() override;

	const char* Label() const { return fLabel.c_str(); }
	void SetLabel(const char* label);
	void MakeDefault(bool isDefault);
	bool IsDefault() const { return fDefault; }

	status_t Invoke(BMessage* message = nullptr) override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;

private:
	std::string fLabel;
	bool fDefault = false;
	bool fTracking = false;  // the mouse went down on the button and is still held
	bool fPressed = false;   // ... and is over it
};

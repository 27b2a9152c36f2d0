// A one-line text field for a path: typed characters are added at the end, Backspace takes the
// last character away. Enter is the window's to act on.
#pragma once

#include <string>

#include "interface/View.h"

class PathField : public BView {
public:
	explicit PathField(BRect frame);
	~PathField() override;

	void SetText(const std::string& text);
	const std::string& Text() const { return fText; }

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;

private:
	std::string fText;
};

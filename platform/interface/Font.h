// A font: a family and a size in pixels. Text is laid out by Pango over fontconfig, so glyphs
// missing from the family are taken from another installed font, one by one.
#pragma once

#include <string>

#include "support/SupportDefs.h"

struct font_height {
	float ascent;
	float descent;
	float leading;
};

enum : uint32 {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_ALL = 0x000000ff,
};

class BFont {
public:
	// The kit's plain font: DejaVu Sans at kDefaultSize.
	BFont();
	BFont(const BFont& other) = default;
	BFont& operator=(const BFont& other) = default;

	void SetSize(float size);  // sizes that are not finite and positive are ignored
	float Size() const { return fSize; }
	void SetFamily(const char* family);
	const char* Family() const { return fFamily.c_str(); }

	// Metrics of the font as laid out. Safe from any thread.
	void GetHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;

	bool operator==(const BFont& o) const { return fSize == o.fSize && fFamily == o.fFamily; }
	bool operator!=(const BFont& o) const { return !(*this == o); }

	// 12 pixels reads well at the screen densities the kit targets.
	static constexpr float kDefaultSize = 12.0f;
	// Far above any menu or label; keeps a wild size from asking Pango for huge glyphs.
	static constexpr float kMaxSize = 1000.0f;

private:
	std::string fFamily;
	float fSize;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;

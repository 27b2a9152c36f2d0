/*
 * Holds a font's family and size, and leaves all measuring to text_layout; setters given unusable
 * values keep the old ones.
 */
#include "interface/Font.h"

#include <cmath>
#include <cstring>

#include "interface/TextLayout.h"

namespace {
const BFont kPlain;
}  // namespace

const BFont* be_plain_font = &kPlain;
const BFont* be_bold_font = &kPlain;

BFont::BFont() : fFamily("DejaVu Sans"), fSize(kDefaultSize) {}

void BFont::SetSize(float size)
{
	// NaN, infinities, zero and negative sizes change nothing; a size of 5000 is cut to kMaxSize,
	// 1000.
	if (std::isfinite(size) && size > 0)
		fSize = std::min(size, kMaxSize);
}

void BFont::SetFamily(const char* family)
{
	if (family != nullptr && family[0] != '\0')
		fFamily = family;
}

void BFont::GetHeight(font_height* height) const
{
	if (height != nullptr)
		*height = text_layout::Metrics(*this);
}

float BFont::StringWidth(const char* string) const
{
	return StringWidth(string, -1);
}

float BFont::StringWidth(const char* string, int32 length) const
{
	return text_layout::Width(*this, string, length);
}

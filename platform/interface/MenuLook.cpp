/*
 * Measures and paints menus from plain copies of their items. EntriesOf() takes the copy,
 * LayoutRow() or LayoutColumn() turns the entries into frames using the view's font, and DrawRow()
 * or DrawColumn() paints them. No state is kept between calls, so the caller must pass the drawing
 * the same entries the frames were made from, with the same font set in the view. Frames include
 * their last pixel: one from 0 to 9 is ten pixels wide, hence the many steps of one below.
 */
#include "interface/MenuLook.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "interface/Font.h"
#include "interface/InterfaceDefs.h"
#include "interface/Menu.h"
#include "interface/MenuItem.h"
#include "interface/View.h"

namespace {

// Space around a label in the bar, left and right.
constexpr float kRowItemPadding = 8;
// Space above and below the text of a column item.
constexpr float kColumnItemPadding = 3;
// Room left of a column item's label for its check mark.
constexpr float kMarkColumn = 20;
// At least this much space between a label and its shortcut.
constexpr float kShortcutGap = 28;
constexpr float kColumnRightPadding = 10;
constexpr float kSeparatorHeight = 9;

constexpr rgb_color kMenuColor = {0xe8, 0xe8, 0xe8, 0xff};
constexpr rgb_color kBarColor = {0xdc, 0xdc, 0xdc, 0xff};
constexpr rgb_color kBarEdgeColor = {0x90, 0x90, 0x90, 0xff};
constexpr rgb_color kFrameColor = {0x70, 0x70, 0x70, 0xff};
constexpr rgb_color kTextColor = {0x10, 0x10, 0x10, 0xff};
constexpr rgb_color kDisabledTextColor = {0x90, 0x90, 0x90, 0xff};
constexpr rgb_color kShortcutColor = {0x50, 0x50, 0x50, 0xff};
constexpr rgb_color kHighlightColor = {0x3c, 0x6e, 0xb4, 0xff};
constexpr rgb_color kHighlightTextColor = {0xff, 0xff, 0xff, 0xff};
constexpr rgb_color kSeparatorDark = {0xa8, 0xa8, 0xa8, 0xff};
constexpr rgb_color kSeparatorLight = {0xff, 0xff, 0xff, 0xff};

}  // namespace

std::vector<MenuEntry> MenuLook::EntriesOf(const BMenu& menu)
{
	std::vector<MenuEntry> entries;
	for (int32 i = 0; i < menu.CountItems(); i++) {
		const BMenuItem* item = menu.ItemAt(i);
		MenuEntry e;
		e.separator = item->IsSeparator();
		// A separator keeps the defaults of MenuEntry, with enabled true among them, so code
		// looking for entries that can be chosen has to test separator as well.
		if (!e.separator) {
			e.label = item->Label();
			uint32 modifiers = 0;
			char key = item->Shortcut(&modifiers);
			e.shortcut = ShortcutLabel(key, modifiers);
			e.marked = item->IsMarked();
			e.enabled = item->IsEnabled();
		}
		entries.push_back(std::move(e));
	}
	return entries;
}

std::string MenuLook::ShortcutLabel(char shortcut, uint32 modifiers)
{
	if (shortcut == 0)
		return std::string();
	std::string label;
	if (modifiers & B_SHIFT_KEY)
		label += "Shift+";
	if (modifiers & B_OPTION_KEY)
		label += "Alt+";
	// Added without a test, because a shortcut needs the command key whatever its modifiers say:
	// 'n' with B_SHIFT_KEY reads "Shift+Ctrl+N".
	label += "Ctrl+";
	// The cast matters because toupper is undefined for a negative char other than EOF.
	label += char(std::toupper(static_cast<unsigned char>(shortcut)));
	return label;
}

float MenuLook::TextHeight(const BView& view)
{
	font_height h;
	view.GetFontHeight(&h);
	return std::ceil(h.ascent + h.descent + h.leading);
}

float MenuLook::Baseline(const BView& view, BRect frame)
{
	font_height h;
	view.GetFontHeight(&h);
	return Baseline(h, frame);
}

float MenuLook::Baseline(const font_height& h, BRect frame)
{
	float text = h.ascent + h.descent;
	// Height() is bottom minus top, so one is added to get the pixel count. For a frame from 0 to
	// 19 with ascent 10 and descent 3, (20 - 13) / 2 + 10 = 13.5, which is floored to 13 to keep
	// the baseline on a whole pixel.
	return std::floor(frame.top + (frame.Height() + 1 - text) / 2 + h.ascent);
}

std::vector<BRect> MenuLook::LayoutRow(const BView& view, const std::vector<MenuEntry>& entries,
	float height)
{
	std::vector<BRect> frames;
	float x = 0;
	for (const MenuEntry& e : entries) {
		// In a row the separator's height constant serves as its width. A label 30.4 wide takes 31
		// + 16 = 47 pixels, so the first frame spans 0 to 46 and the next starts at 47.
		float w = e.separator ? kSeparatorHeight
							  : std::ceil(view.StringWidth(e.label.c_str())) + 2 * kRowItemPadding;
		frames.emplace_back(x, 0, x + w - 1, height - 1);
		x += w;
	}
	return frames;
}

std::vector<BRect> MenuLook::LayoutColumn(const BView& view, const std::vector<MenuEntry>& entries,
	BPoint* size)
{
	float labelWidth = 0, shortcutWidth = 0;
	for (const MenuEntry& e : entries) {
		labelWidth = std::max(labelWidth, std::ceil(view.StringWidth(e.label.c_str())));
		if (!e.shortcut.empty())
			shortcutWidth = std::max(shortcutWidth, std::ceil(view.StringWidth(e.shortcut.c_str())));
	}
	// The gap is reserved only if some entry has a shortcut. With a widest label of 60 and a
	// widest shortcut of 40 the width is 20 + 60 + 28 + 40 + 10 = 158, and every frame spans x = 1
	// to 158.
	float width = kMarkColumn + labelWidth + (shortcutWidth > 0 ? kShortcutGap + shortcutWidth : 0)
		+ kColumnRightPadding;
	float rowHeight = TextHeight(view) + 2 * kColumnItemPadding;

	std::vector<BRect> frames;
	float y = 1;  // inside the one-pixel frame
	for (const MenuEntry& e : entries) {
		float h = e.separator ? kSeparatorHeight : rowHeight;
		frames.emplace_back(1, y, width, y + h - 1);
		y += h;
	}
	// Adds the outline on both sides. The loop leaves y one past the last row and already counts
	// the top line, so only the bottom one is missing: two rows of 19 end with y = 39 and need 40
	// pixels.
	if (size != nullptr)
		*size = BPoint(width + 2, y + 1);
	return frames;
}

void MenuLook::DrawRow(BView& view, const std::vector<MenuEntry>& entries,
	const std::vector<BRect>& frames, int32 highlighted, BRect update)
{
	BRect b = view.Bounds();
	view.SetHighColor(kBarColor);
	view.FillRect(b);
	view.SetHighColor(kBarEdgeColor);
	view.StrokeLine(b.LeftBottom(), b.RightBottom());
	font_height h;
	view.GetFontHeight(&h);
	// Both sizes are checked, so lists of different lengths draw only the entries that have a
	// frame.
	for (size_t i = 0; i < entries.size() && i < frames.size(); i++) {
		const MenuEntry& e = entries[i];
		if (e.separator)
			continue;
		BRect f = frames[i];
		bool lit = int32(i) == highlighted;
		if (lit) {
			view.SetHighColor(kHighlightColor);
			// Stops a row short of the frame's bottom so that the edge line drawn above stays
			// visible under the open menu's title.
			view.FillRect(BRect(f.left, f.top, f.right, f.bottom - 1));
		}
		float baseline = Baseline(h, f);
		// The rows the label's glyphs can reach, with a pixel each way for their edges: an
		// update below them (the bar's last row, which a view under the bar may share) does not
		// shape the text again.
		BRect text(f.left, baseline - std::ceil(h.ascent) - 1, f.right,
			baseline + std::ceil(h.descent) + 1);
		// With the baseline at 13, ascent 10 and descent 3 the text band is rows 2 to 17, so an
		// update of row 19 alone skips the label.
		if (update.IsValid() && !update.Intersects(text))
			continue;
		view.SetHighColor(lit ? kHighlightTextColor : e.enabled ? kTextColor : kDisabledTextColor);
		view.DrawString(e.label.c_str(), BPoint(f.left + kRowItemPadding, baseline));
	}
}

void MenuLook::DrawColumn(BView& view, const std::vector<MenuEntry>& entries,
	const std::vector<BRect>& frames, int32 highlighted)
{
	BRect b = view.Bounds();
	view.SetHighColor(kMenuColor);
	view.FillRect(b);
	view.SetHighColor(kFrameColor);
	view.StrokeRect(b);
	for (size_t i = 0; i < entries.size() && i < frames.size(); i++) {
		const MenuEntry& e = entries[i];
		BRect f = frames[i];
		if (e.separator) {
			float y = std::floor((f.top + f.bottom) / 2);
			view.SetHighColor(kSeparatorDark);
			view.StrokeLine(BPoint(f.left + 4, y), BPoint(f.right - 4, y));
			view.SetHighColor(kSeparatorLight);
			view.StrokeLine(BPoint(f.left + 4, y + 1), BPoint(f.right - 4, y + 1));
			continue;
		}
		// Unlike in DrawRow(), a disabled entry is not lit here even if its index is the
		// highlighted one.
		bool lit = int32(i) == highlighted && e.enabled;
		if (lit) {
			view.SetHighColor(kHighlightColor);
			view.FillRect(f);
		}
		rgb_color text = lit ? kHighlightTextColor : e.enabled ? kTextColor : kDisabledTextColor;
		if (e.marked) {
			view.SetHighColor(text);
			DrawCheckMark(view, BRect(f.left, f.top, f.left + kMarkColumn - 1, f.bottom));
		}
		float baseline = Baseline(view, f);
		view.SetHighColor(text);
		view.DrawString(e.label.c_str(), BPoint(f.left + kMarkColumn, baseline));
		if (!e.shortcut.empty()) {
			view.SetHighColor(lit ? kHighlightTextColor : kShortcutColor);
			// Measured again to align shortcuts at the right. In a frame from 1 to 158 a shortcut
			// 40 wide starts at 158 - 10 - 40 + 1 = 109, which leaves the 28 pixels of
			// kShortcutGap after a label that fills 21 to 80.
			float w = std::ceil(view.StringWidth(e.shortcut.c_str()));
			view.DrawString(e.shortcut.c_str(), BPoint(f.right - kColumnRightPadding - w + 1, baseline));
		}
	}
}

// Draws in the view's current high colour, so the caller sets that first. The offsets from the
// centre are fixed, so the tick does not grow with the font.
void MenuLook::DrawCheckMark(BView& view, BRect box)
{
	// A tick two pixels thick: a short stroke down to the right, then a long one up.
	float cx = std::floor((box.left + box.right) / 2), cy = std::floor((box.top + box.bottom) / 2);
	for (float dy = 0; dy <= 1; dy++) {
		view.StrokeLine(BPoint(cx - 5, cy - 1 + dy), BPoint(cx - 2, cy + 2 + dy));
		view.StrokeLine(BPoint(cx - 2, cy + 2 + dy), BPoint(cx + 4, cy - 4 + dy));
	}
}

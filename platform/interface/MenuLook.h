// How menus look: the metrics of rows and columns of items in a font, and their drawing. Shared
// by the menu bar, a menu drawn in place and the pop-up window of an open menu, which draws a
// copy of its menu's entries so that it never reads the items from another thread.
#pragma once

#include <string>
#include <vector>

#include "graphics/Rect.h"

#include "interface/Forward.h"

struct MenuEntry {
	std::string label;
	std::string shortcut;  // as shown beside the label, "Ctrl+N"; empty for none
	bool marked = false;
	bool enabled = true;
	bool separator = false;
};

class MenuLook {
public:
	// The entries of a menu's items, in order.
	static std::vector<MenuEntry> EntriesOf(const BMenu& menu);
	static std::string ShortcutLabel(char shortcut, uint32 modifiers);

	// The height of text in the view's current font, in whole pixels.
	static float TextHeight(const BView& view);
	// Item frames of a bar `height` pixels high, left to right from x = 0.
	static std::vector<BRect> LayoutRow(const BView& view, const std::vector<MenuEntry>& entries,
		float height);
	// Item frames of a column, top to bottom inside a one-pixel frame; `size` receives the
	// width and height, in pixels, that the whole column needs.
	static std::vector<BRect> LayoutColumn(const BView& view, const std::vector<MenuEntry>& entries,
		BPoint* size);

	// `update` (the view's coordinates; not valid: everything) bounds what is drawn: a label
	// wholly outside it is not laid out.
	static void DrawRow(BView& view, const std::vector<MenuEntry>& entries,
		const std::vector<BRect>& frames, int32 highlighted, BRect update = BRect());
	static void DrawColumn(BView& view, const std::vector<MenuEntry>& entries,
		const std::vector<BRect>& frames, int32 highlighted);

private:
	static float Baseline(const BView& view, BRect frame);
	static float Baseline(const font_height& height, BRect frame);
	static void DrawCheckMark(BView& view, BRect frame);
};

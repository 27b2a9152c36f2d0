/*
 * A folder's entries are shown as rows of equal height, so drawing, clicks and scrolling all
 * convert between index and position through RowHeight. Add merges each batch into the sorted list
 * and finds the selection again by name, since its index may shift. Mouse and keys both go through
 * Select, which redraws, posts the change to the window and scrolls the row into view.
 */
#include "interface/panel/FileListView.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/Message.h"
#include "interface/InterfaceDefs.h"
#include "interface/ScrollBar.h"
#include "interface/Window.h"

namespace {

constexpr float kRowPadding = 2;
constexpr float kTextLeft = 24;
constexpr rgb_color kBackColor = {0xff, 0xff, 0xff, 0xff};
constexpr rgb_color kTextColor = {0x10, 0x10, 0x10, 0xff};
constexpr rgb_color kSelectedColor = {0x3c, 0x6e, 0xb4, 0xff};
constexpr rgb_color kSelectedTextColor = {0xff, 0xff, 0xff, 0xff};
constexpr rgb_color kFolderColor = {0xd8, 0xa8, 0x40, 0xff};
constexpr rgb_color kFileColor = {0x90, 0x98, 0xa8, 0xff};
constexpr rgb_color kGlyphEdgeColor = {0x50, 0x50, 0x50, 0xff};

}  // namespace

// Folders come first, then names without regard to case. Names equal but for case fall back to
// byte order, "Readme" before "readme", so their order doesn't depend on which batch came first.
bool PanelEntry::Before(const PanelEntry& a, const PanelEntry& b)
{
	if (a.isDirectory != b.isDirectory)
		return a.isDirectory;
	int folded = strcasecmp(a.ref.name.c_str(), b.ref.name.c_str());
	if (folded != 0)
		return folded < 0;
	return a.ref.name < b.ref.name;
}

FileListView::FileListView(BRect frame)
	: BView(frame, "list", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
{
	SetViewColor(kBackColor);
}

FileListView::~FileListView() = default;

void FileListView::AttachedToWindow()
{
	FixupScrollBar();
	BView::AttachedToWindow();
}

float FileListView::RowHeight() const
{
	font_height h;
	GetFontHeight(&h);
	// Rounded up to whole pixels: 9.3 + 2.4 + 0.5 gives 13, and 17 with the padding.
	return std::ceil(h.ascent + h.descent + h.leading) + 2 * kRowPadding;
}

const PanelEntry* FileListView::EntryAt(int32 index) const
{
	return index >= 0 && index < CountEntries() ? &fEntries[index] : nullptr;
}

int32 FileListView::IndexOf(const char* name) const
{
	for (int32 i = 0; i < CountEntries(); i++) {
		if (fEntries[i].ref.name == name)
			return i;
	}
	return -1;
}

void FileListView::Clear()
{
	fEntries.clear();
	// Set directly rather than through Select, so clearing posts no kPanelSelectionChanged.
	fSelection = -1;
	ScrollTo(BPoint(0, 0));
	FixupScrollBar();
	Invalidate();
}

void FileListView::Add(std::vector<PanelEntry> entries)
{
	std::string selected = fSelection >= 0 ? fEntries[fSelection].ref.name : std::string();
	std::sort(entries.begin(), entries.end(), PanelEntry::Before);
	// An index, not an iterator, because the insert may reallocate. Both parts are sorted, so
	// merging them is enough.
	size_t middle = fEntries.size();
	fEntries.insert(fEntries.end(), std::make_move_iterator(entries.begin()),
		std::make_move_iterator(entries.end()));
	std::inplace_merge(fEntries.begin(), fEntries.begin() + middle, fEntries.end(), PanelEntry::Before);
	if (!selected.empty())
		fSelection = IndexOf(selected.c_str());
	FixupScrollBar();
	Invalidate();
}

void FileListView::FixupScrollBar()
{
	BScrollBar* bar = ScrollBar(B_VERTICAL);
	if (bar == nullptr)
		return;
	float viewHeight = Bounds().Height();
	// Height is one less than the pixels shown. Ten rows of 17 make 170; with a height of 99, 100
	// show, so the range ends at 70 and a page step of 83 keeps one row in sight.
	float content = RowHeight() * CountEntries();
	bar->SetProportion(content > 0 ? (viewHeight + 1) / content : 1);
	bar->SetRange(0, std::max(0.0f, content - (viewHeight + 1)));
	bar->SetSteps(RowHeight(), std::max(RowHeight(), viewHeight + 1 - RowHeight()));
}

void FileListView::FrameResized(float newWidth, float newHeight)
{
	FixupScrollBar();
	BView::FrameResized(newWidth, newHeight);
}

int32 FileListView::RowAt(BPoint where) const
{
	// Checked first because the conversion to int32 truncates toward zero and would turn a
	// slightly negative y into row 0.
	if (where.y < 0)
		return -1;
	int32 row = int32(where.y / RowHeight());
	return row < CountEntries() ? row : -1;
}

void FileListView::Notify(uint32 what, int32 index)
{
	BMessage message(what);
	message.AddInt32("index", index);
	Window()->PostMessage(&message, Window());
}

void FileListView::Select(int32 index)
{
	if (index < -1 || index >= CountEntries())
		index = -1;
	// Selecting the same row again posts nothing but still scrolls it back into view.
	if (index != fSelection) {
		fSelection = index;
		Invalidate();
		Notify(kPanelSelectionChanged, index);
	}
	ScrollToSelection();
}

void FileListView::ScrollToSelection()
{
	if (fSelection < 0)
		return;
	BRect b = Bounds();
	// Scrolls no further than needed: with rows of 17, row 8 spans 136 to 152, and a view showing
	// 0 to 99 moves to 53.
	float top = fSelection * RowHeight(), bottom = top + RowHeight() - 1;
	if (top < b.top)
		ScrollTo(BPoint(b.left, top));
	else if (bottom > b.bottom)
		ScrollTo(BPoint(b.left, bottom - b.Height()));
}

void FileListView::Draw(BRect updateRect)
{
	float rowHeight = RowHeight();
	font_height h;
	GetFontHeight(&h);
	SetHighColor(kBackColor);
	FillRect(updateRect);
	BRect b = Bounds();
	// Only rows touching the update are drawn: 40 to 60 with rows of 17 means rows 2 and 3. An
	// empty list gives a last of -1 and no pass.
	int32 first = std::max(0, int32(updateRect.top / rowHeight));
	int32 last = std::min(CountEntries() - 1, int32(updateRect.bottom / rowHeight));
	for (int32 i = first; i <= last; i++) {
		BRect row(b.left, i * rowHeight, b.right, (i + 1) * rowHeight - 1);
		bool selected = i == fSelection;
		if (selected) {
			SetHighColor(kSelectedColor);
			FillRect(row);
		}
		// A small glyph: a tabbed folder or a plain sheet.
		BRect glyph(6, row.top + 3, 17, row.bottom - 3);
		SetHighColor(fEntries[i].isDirectory ? kFolderColor : kFileColor);
		FillRect(glyph);
		SetHighColor(kGlyphEdgeColor);
		StrokeRect(glyph);
		if (fEntries[i].isDirectory)
			StrokeLine(BPoint(glyph.left, glyph.top + 2), BPoint(glyph.left + 5, glyph.top + 2));

		float baseline = std::floor(row.top + kRowPadding + h.ascent);
		SetHighColor(selected ? kSelectedTextColor : kTextColor);
		DrawString(fEntries[i].ref.name.c_str(), BPoint(kTextLeft, baseline));
	}
}

void FileListView::MouseDown(BPoint where)
{
	MakeFocus(true);
	int32 row = RowAt(where);
	int32 clicks = 1;
	if (const BMessage* message = Window()->CurrentMessage())
		message->FindInt32("clicks", &clicks);
	// A click below the last row clears the selection. Selecting first also queues the selection
	// change ahead of the activation.
	Select(row);
	if (row >= 0 && clicks >= 2)
		Notify(kPanelActivate, row);
}

void FileListView::KeyDown(const char* bytes, int32 numBytes)
{
	// The keys handled below are single bytes; longer input, such as a multibyte UTF-8 character,
	// goes to the base class.
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	// One row less than fits, and at least 1: 100 pixels with rows of 17 hold 5 whole rows, so a
	// page moves 4.
	int32 page = std::max(1, int32((Bounds().Height() + 1) / RowHeight()) - 1);
	int32 count = CountEntries();
	switch (bytes[0]) {
		// With nothing selected, Up starts at the last row and Down at the first. In an empty list
		// each key ends at -1, since Select also turns Page Up's 0 into -1.
		case B_UP_ARROW: Select(fSelection < 0 ? count - 1 : std::max(0, fSelection - 1)); break;
		case B_DOWN_ARROW: Select(std::min(count - 1, fSelection + 1)); break;
		case B_HOME: Select(count > 0 ? 0 : -1); break;
		case B_END: Select(count - 1); break;
		case B_PAGE_UP: Select(std::max(0, fSelection - page)); break;
		case B_PAGE_DOWN: Select(std::min(count - 1, std::max(0, fSelection + page))); break;
		default: BView::KeyDown(bytes, numBytes);
	}
}

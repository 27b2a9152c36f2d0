// The list of an open panel: one row per entry, folders first, with a single selection worked
// by the mouse and the arrow keys. Double-clicking a row asks the window to act on it; Enter is
// the window's.
#pragma once

#include <vector>

#include "interface/panel/PanelEntry.h"
#include "interface/View.h"

// To the window: "index" (int32), the row double-clicked.
constexpr uint32 kPanelActivate = FourCC("gpPa");
// To the window: the selection moved; "index" (int32, -1 for none).
constexpr uint32 kPanelSelectionChanged = FourCC("gpPs");

class FileListView : public BView {
public:
	explicit FileListView(BRect frame);
	~FileListView() override;

	void Clear();
	// Adds entries in their sorted places; the selected entry stays selected.
	void Add(std::vector<PanelEntry> entries);
	int32 CountEntries() const { return int32(fEntries.size()); }
	const PanelEntry* EntryAt(int32 index) const;
	int32 Selection() const { return fSelection; }
	// Selects a row (-1: none) and scrolls it into view.
	void Select(int32 index);
	// The row of the entry with this name, or -1.
	int32 IndexOf(const char* name) const;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void FrameResized(float newWidth, float newHeight) override;
	void MouseDown(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;

private:
	float RowHeight() const;
	int32 RowAt(BPoint where) const;
	void FixupScrollBar();
	void ScrollToSelection();
	void Notify(uint32 what, int32 index);

	std::vector<PanelEntry> fEntries;
	int32 fSelection = -1;
};

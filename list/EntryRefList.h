// The picture list: the entries of one folder in the order they were added, with one cursor.
//
// A sentinel node without an entry stands before the first entry; a cursor on it means there
// is no current entry, so a fresh list starts a walk with GetNextEntry. Stepping off either
// end returns NULL and leaves the cursor on the end node (the last entry or the sentinel).
//
// Entry pointers returned point to the list's own copies: the caller never frees them, and
// they stay valid until that entry is deleted or the list is destroyed. Used from one thread.
#pragma once

#include "storage/EntryRef.h"
#include "support/SupportDefs.h"

struct entry_node {
	entry_ref* ref;    // the list's heap copy; NULL only in the sentinel
	entry_node* prev;  // towards the sentinel; NULL only in the sentinel
	entry_node* next;  // NULL in the last node
};

class Entry_ref_Kaedetlist {
public:
	Entry_ref_Kaedetlist();
	~Entry_ref_Kaedetlist();
	Entry_ref_Kaedetlist(const Entry_ref_Kaedetlist&) = delete;
	Entry_ref_Kaedetlist& operator=(const Entry_ref_Kaedetlist&) = delete;

	// Appends a copy of `ref`; the cursor does not move. Always B_OK.
	status_t PutEntry(entry_ref ref);
	// Removes the entry under the cursor: 0 when one was removed, 1 when the cursor was on the
	// sentinel. The cursor moves to the entry after it, or, when it was the last, to the new
	// last node (the sentinel once the list is empty); the position follows.
	int32 DeleteEntry();

	void GoToFirst();  // to the sentinel, position 0
	void GoToLast();   // to the last entry, position = count (the sentinel when empty)
	entry_ref* GetNextEntry();
	entry_ref* GetPrevEntry();
	entry_ref* GetCurrentEntry();

	int32 GetEntryCount() const { return count; }
	int32 GetPos() const { return position; }
	// Walks from the current node to node `n` (0 is the sentinel); false, with nothing
	// changed, when there is no such node.
	bool GoToPos(int32 n);
	// GoToPos(n), then the entry there; NULL when that fails or n is 0.
	entry_ref* GetEntry(int32 n);

private:
	entry_node* cursor;    // never NULL: the sentinel or an entry node
	entry_node* sentinel;  // made by the constructor, never replaced
	entry_node* last;      // the most recently appended node; the sentinel while empty
	int32 position;        // next steps from the sentinel to the cursor
	int32 count;           // entries, the sentinel not counted
};

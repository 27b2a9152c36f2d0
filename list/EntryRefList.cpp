/*
 * Keeps a doubly linked chain behind a permanent sentinel, so appending needs no case for an empty
 * list. Moves and deletions keep the position equal to the cursor's distance from the sentinel,
 * which GoToPos relies on for its direction and its stop.
 */
#include "list/EntryRefList.h"

Entry_ref_Kaedetlist::Entry_ref_Kaedetlist()
	: cursor(nullptr), sentinel(nullptr), last(nullptr), position(0), count(0)
{
	sentinel = new entry_node{nullptr, nullptr, nullptr};
	cursor = sentinel;
	last = sentinel;
}

Entry_ref_Kaedetlist::~Entry_ref_Kaedetlist()
{
	entry_node* node = sentinel;
	while (node != nullptr) {
		entry_node* next = node->next;
		delete node->ref;
		delete node;
		node = next;
	}
}

status_t Entry_ref_Kaedetlist::PutEntry(entry_ref ref)
{
	entry_node* node = new entry_node{new entry_ref(ref), last, nullptr};
	last->next = node;
	last = node;
	count++;
	return B_OK;
}

int32 Entry_ref_Kaedetlist::DeleteEntry()
{
	if (cursor == sentinel)
		return 1;
	entry_node* removed = cursor;
	entry_node* before = removed->prev;
	entry_node* after = removed->next;
	// The sentinel was ruled out above, so there is a node before. Of three entries, deleting the
	// second or the third both leave position 2.
	before->next = after;
	if (after != nullptr) {
		after->prev = before;
		cursor = after;  // it now bears the removed node's number
	} else {
		last = before;
		cursor = before;
		position--;
	}
	delete removed->ref;
	delete removed;
	count--;
	return 0;
}

void Entry_ref_Kaedetlist::GoToFirst()
{
	cursor = sentinel;
	position = 0;
}

void Entry_ref_Kaedetlist::GoToLast()
{
	cursor = last;
	position = count;
}

entry_ref* Entry_ref_Kaedetlist::GetNextEntry()
{
	if (cursor->next == nullptr)
		return nullptr;
	cursor = cursor->next;
	position++;
	return cursor->ref;
}

entry_ref* Entry_ref_Kaedetlist::GetPrevEntry()
{
	// From the first entry this still steps, onto the sentinel, and returns its NULL ref with
	// position 0.
	if (cursor->prev == nullptr)
		return nullptr;
	cursor = cursor->prev;
	position--;
	return cursor->ref;
}

entry_ref* Entry_ref_Kaedetlist::GetCurrentEntry()
{
	return cursor->ref;
}

bool Entry_ref_Kaedetlist::GoToPos(int32 n)
{
	// A negative n passes here; the walk then runs out at the sentinel and restores the cursor.
	if (n > count)
		return false;
	entry_node* savedCursor = cursor;
	int32 savedPosition = position;
	while (position != n) {
		entry_node* step = n > position ? cursor->next : cursor->prev;
		if (step == nullptr) {
			cursor = savedCursor;
			position = savedPosition;
			return false;
		}
		cursor = step;
		position += n > position ? 1 : -1;
	}
	return true;
}

entry_ref* Entry_ref_Kaedetlist::GetEntry(int32 n)
{
	// GoToPos runs first, so n = 0 returns NULL yet moves the cursor to the sentinel.
	if (!GoToPos(n) || n == 0)
		return nullptr;
	return cursor->ref;
}

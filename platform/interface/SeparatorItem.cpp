/*
 * Keeps separators disabled and refuses every Invoke with B_NOT_ALLOWED, whatever the message.
 */
#include "interface/SeparatorItem.h"

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
	SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

status_t BSeparatorItem::Invoke(BMessage* /*message*/)
{
	return B_NOT_ALLOWED;
}

// A line between groups of menu items; it sends nothing and cannot be chosen.
#pragma once

#include "interface/MenuItem.h"

class BSeparatorItem : public BMenuItem {
public:
	BSeparatorItem();
	~BSeparatorItem() override;

	bool IsSeparator() const override { return true; }
	status_t Invoke(BMessage* message = nullptr) override;
};

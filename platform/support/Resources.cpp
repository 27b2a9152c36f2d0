/*
 * Holds one atomic pointer to the registered table; the table itself is not copied.
 */
#include "support/Resources.h"

#include <atomic>

namespace {

std::atomic<const app_resource_table*> sResources{nullptr};

}  // namespace

void set_app_resources(const app_resource_table* table)
{
	sResources.store(table);
}

const app_resource_table* current_app_resources()
{
	return sResources.load();
}

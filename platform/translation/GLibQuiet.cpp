#include "translation/GLibQuiet.h"

#include <glib.h>

#include <mutex>

namespace {

// Only the domains of the libraries this kit drives: the rest of the program keeps its own
// messages.
const char* const kDomains[] = {"GdkPixbuf", "librsvg", "Rsvg", "GModule"};

void drop_message(const gchar*, GLogLevelFlags, const gchar*, gpointer)
{
}

}  // namespace

void QuietGLibLibraries()
{
	static std::once_flag once;
	std::call_once(once, [] {
		auto levels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
		for (const char* domain : kDomains)
			g_log_set_handler(domain, levels, drop_message, nullptr);
	});
}

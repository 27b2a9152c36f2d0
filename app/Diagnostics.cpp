/*
 * Formats printf-style text straight into stdout; callers supply the newline.
 */
#include "app/Diagnostics.h"

#include <cstdarg>
#include <cstdio>

void PrintLine(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	std::vfprintf(stdout, format, args);
	va_end(args);
	std::fflush(stdout);
}

// The program's diagnostic lines. Each is written out at once, so a pipe sees it and an exit by
// a signal loses none.
#pragma once

// One line on standard output, flushed.
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The Compose table libX11 reads when a program's text input starts, for processes that libX11
// keeps no Compose cache for.
#pragma once

#include <string>

namespace compose_table {

// Where the system keeps the locales' tables.
constexpr const char* kLocaleFolder = "/usr/share/X11/locale";

// The text of a Compose table without what libX11 skips when it reads one: comments, blank
// lines and runs of blanks (spaces and tabs) between tokens. Strings and every other byte stay
// as they are, and an include line stays an include line, so libX11 builds the same tree from
// it. False, with nothing written, for a table whose lines go on after a backslash.
bool Shorten(const std::string& table, std::string* shortened);

// The table libX11 reads for `locale` (an LC_CTYPE name), found as libX11 finds it: the name's
// alias in locale.alias, then its entry in compose.dir, in `localeFolder`. Empty when there is
// none or it cannot be read.
std::string LocaleTable(const std::string& localeFolder, const char* locale);

// For a process libX11 keeps no Compose cache for (root, or one whose ids differ), whose user
// names no table (XCOMPOSEFILE) and keeps none of their own (~/.XCompose): writes the current
// locale's table shortened into <user cache>/PROGRAM/compose-table (made, 0700, if missing),
// once for each version of the table, and names it in XCOMPOSEFILE. Returns the file it named,
// or an empty string when it left the environment alone. Call after the locale is set and
// before the display connects, while no other thread changes the environment.
std::string Choose(const char* program, const std::string& localeFolder = kLocaleFolder);

}  // namespace compose_table

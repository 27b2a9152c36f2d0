/*
 * Checks how a Compose table is shortened, found for a locale and put in place for libX11. Shorten
 * works on text alone, LocaleTable goes from a locale name through the alias and table lists to a
 * file, and Choose joins both, leaving a shortened copy in the user's cache and its path in
 * XCOMPOSEFILE. The lookup and Choose tests each build a LocaleFolder as a scratch system folder.
 * Choose also depends on process-wide state, the LC_CTYPE locale and the environment, so
 * XCOMPOSEFILE must be cleared between calls: a value left by one call would count as the user's
 * own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "display/sdl/ComposeTable.h"
#include "testing/TempFolder.h"

namespace {

// A file that cannot be opened reads as an empty string, so the comparison with the expected text
// fails.
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

TEST(ComposeTableTest, ShortensOnlyWhatTheReaderSkips)
{
	struct Case {
		const char* name;
		const char* table;
		const char* shortened;
	};
	// Outside strings, a run of spaces and tabs becomes one space, and comments go along with the
	// padding before them. Inside a string nothing changes, so finding its true end, past escaped
	// quotes and backslashes, decides what may be cut.
	const Case cases[] = {
		{"comments, blank lines and padding", "# head\n\n   \n<a>  <b>\t\t:  \"x\"\tX   # why\n",
			"<a> <b> : \"x\" X\n"},
		{"a string keeps its #, quotes and tabs", "<a> : \"# \\\" \t\"  q\n", "<a> : \"# \\\" \t\" q\n"},
		{"an escaped backslash ends no string early", "<a> : \"\\\\\" # c\n", "<a> : \"\\\\\"\n"},
		{"a string left open keeps the rest of its line", "<a> : \"ab # c\n<b> : \"y\"\n",
			"<a> : \"ab # c\n<b> : \"y\"\n"},
		{"includes stay", "include \"%L\"   # the locale's\n", "include \"%L\"\n"},
		{"other bytes stay", "<a> : \"x\"\r\n<b>:\"\xc3\xbc\"\n", "<a> : \"x\"\r\n<b>:\"\xc3\xbc\"\n"},
		{"no last line end", "<a> : \"x\"", "<a> : \"x\"\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string shortened;
		ASSERT_TRUE(compose_table::Shorten(c.table, &shortened));
		EXPECT_EQ(shortened, c.shortened);
	}
	// A backslash before the line end is not shortened: the call returns false and must leave the
	// output string as it was.
	std::string untouched = "kept";
	EXPECT_FALSE(compose_table::Shorten("<a> : \"x\" \\\n X\n", &untouched));
	EXPECT_EQ(untouched, "kept");
}

// A locale folder as the system's: aliases and tables listed both with and without colons,
// libX11 reading only the lines with one.
struct LocaleFolder {
	gptest::TempFolder tmp;
	// Uses EXPECT because gtest's ASSERT macros cannot return from a constructor.
	LocaleFolder()
	{
		EXPECT_TRUE(tmp.MakeFolder("en_US.UTF-8"));
		EXPECT_TRUE(tmp.WriteFile("en_US.UTF-8/Compose", "<dead_acute> <e> : \"\xc3\xa9\" eacute  # e\n"));
		EXPECT_TRUE(tmp.WriteFile("other", "<a> : \"b\"\n"));
		EXPECT_TRUE(tmp.WriteFile("locale.alias",
			"# aliases\nC.UTF-8\t\t\ten_US.UTF-8\nC.UTF-8:\t\ten_US.UTF-8\nen_US.utf8:\ten_US.UTF-8\n"
			"D.UTF-8\t\t\ten_US.UTF-8\n"));
		EXPECT_TRUE(tmp.WriteFile("compose.dir",
			"en_US.UTF-8/Compose\t\ten_US.UTF-8\nen_US.UTF-8/Compose:\ten_US.UTF-8\n" + tmp / "other"
			+ ":\txx_YY.UTF-8\nmissing/Compose:\tzz_ZZ.UTF-8\n"));
	}
};

TEST(ComposeTableTest, FindsTheLocalesTableAsLibX11Does)
{
	LocaleFolder locales;
	ASSERT_TRUE(locales.tmp.Ok());
	struct Case {
		const char* locale;
		const char* table;  // below the folder; nullptr: none
	};
	// The first case goes from C.UTF-8 by its alias to en_US.UTF-8, and from there by compose.dir
	// to en_US.UTF-8/Compose.
	const Case cases[] = {
		{"C.UTF-8", "en_US.UTF-8/Compose"},      // by its alias
		{"en_US.UTF-8", "en_US.UTF-8/Compose"},  // by the alias of its normalized name
		{"xx_YY.UTF-8", "other"},                // an absolute entry
		{"zz_ZZ.UTF-8", nullptr},                // listed, but not there
		{"D.UTF-8", nullptr},                    // an alias line without a colon is not read
		{"qq_QQ", nullptr},
		{"", nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.locale);
		std::string found = compose_table::LocaleTable(locales.tmp.Path(), c.locale);
		EXPECT_EQ(found, c.table != nullptr ? locales.tmp / c.table : std::string());
	}
}

TEST(ComposeTableTest, KeepsOneShortenedTableForEachVersion)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "libX11 keeps its own Compose cache for this user";
	const char* before = setlocale(LC_CTYPE, nullptr);
	// Copied into a string, since the next setlocale call may overwrite the text behind the
	// returned pointer.
	std::string oldLocale = before != nullptr ? before : "C";
	// Choose takes no locale argument, so the table has to be picked through the locale of the
	// process.
	if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
		GTEST_SKIP() << "no C.UTF-8 locale";
	LocaleFolder locales;
	ASSERT_TRUE(locales.tmp.Ok());
	ASSERT_TRUE(locales.tmp.MakeFolder("home"));
	gptest::ScopedEnv home("HOME", (locales.tmp / "home").c_str());
	gptest::ScopedEnv xdg("XDG_CACHE_HOME", (locales.tmp / "cache").c_str());
	gptest::ScopedEnv named("XCOMPOSEFILE", nullptr), dir("XLOCALEDIR", nullptr);
	const std::string& folder = locales.tmp.Path();

	std::string first = compose_table::Choose("viewer", folder);
	ASSERT_NE(first, "");
	// A result of 0 from rfind means that the path starts with this prefix; the rest of the name
	// is left open.
	EXPECT_EQ(first.rfind(locales.tmp / "cache/viewer/compose-table/table-", 0), 0u) << first;
	EXPECT_EQ(ReadFile(first), "<dead_acute> <e> : \"\xc3\xa9\" eacute\n");
	ASSERT_NE(getenv("XCOMPOSEFILE"), nullptr);
	EXPECT_EQ(std::string(getenv("XCOMPOSEFILE")), first);
	struct stat st;
	ASSERT_EQ(stat((locales.tmp / "cache/viewer/compose-table").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	// The inode tells a file that was kept from one written anew under the same name.
	ino_t kept = (stat(first.c_str(), &st), st.st_ino);

	// The next start finds it; a changed table gets a version of its own, the old one goes.
	named.Set(nullptr);
	EXPECT_EQ(compose_table::Choose("viewer", folder), first);
	ASSERT_EQ(stat(first.c_str(), &st), 0);
	EXPECT_EQ(st.st_ino, kept);
	// Choose has set the variable again, and the changed table would be ignored if it stayed.
	named.Set(nullptr);
	ASSERT_TRUE(locales.tmp.WriteFile("en_US.UTF-8/Compose", "<dead_grave> <e> : \"\xc3\xa8\"\n"));
	std::string second = compose_table::Choose("viewer", folder);
	ASSERT_NE(second, "");
	EXPECT_NE(second, first);
	EXPECT_EQ(ReadFile(second), "<dead_grave> <e> : \"\xc3\xa8\"\n");
	EXPECT_NE(access(first.c_str(), F_OK), 0);

	// The user's own choices are left alone.
	named.Set("/their/table");
	EXPECT_EQ(compose_table::Choose("viewer", folder), "");
	EXPECT_STREQ(getenv("XCOMPOSEFILE"), "/their/table");
	named.Set(nullptr);
	// A .XCompose file in the home folder is enough to count as the user's choice, even with
	// XCOMPOSEFILE unset.
	ASSERT_TRUE(locales.tmp.WriteFile("home/.XCompose", "include \"%L\"\n"));
	EXPECT_EQ(compose_table::Choose("viewer", folder), "");
	EXPECT_EQ(getenv("XCOMPOSEFILE"), nullptr);
	setlocale(LC_CTYPE, oldLocale.c_str());
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "display/sdl/ComposeCache.h"
#include "testing/TempFolder.h"

namespace {

struct CacheCase {
	const char* name;
	bool home;                               // HOME names the scratch home
	bool homeCache;                          // which holds a .compose-cache folder
	bool xdgCache;                           // XDG_CACHE_HOME names the scratch cache
	std::optional<std::string> named;        // XCOMPOSECACHE before
	const char* chosen;                      // below the scratch folder; nullptr: left alone
};

TEST(ComposeCacheTest, NamesTheProgramsFolderUnlessTheUserKeepsOne)
{
	const CacheCase cases[] = {
		{"xdg cache", true, false, true, std::nullopt, "cache/viewer/compose"},
		{"home cache", true, false, false, std::nullopt, "home/.cache/viewer/compose"},
		{"named by the user", true, false, true, "/elsewhere", nullptr},
		{"the user's .compose-cache", true, true, true, std::nullopt, nullptr},
		{"no home, no xdg", false, false, false, std::nullopt, nullptr},
	};
	gptest::ScopedEnv home("HOME"), xdg("XDG_CACHE_HOME"), named("XCOMPOSECACHE");
	for (const CacheCase& c : cases) {
		SCOPED_TRACE(c.name);
		gptest::TempFolder tmp;
		ASSERT_TRUE(tmp.Ok());
		ASSERT_TRUE(tmp.MakeFolder("home"));
		if (c.homeCache) {
			ASSERT_TRUE(tmp.MakeFolder("home/.compose-cache"));
		}
		home.Set(c.home ? std::optional<std::string>(tmp / "home") : std::nullopt);
		xdg.Set(c.xdgCache ? std::optional<std::string>(tmp / "cache") : std::nullopt);
		named.Set(c.named);

		std::string chosen = compose_cache::Choose("viewer");
		const char* now = getenv("XCOMPOSECACHE");
		if (c.chosen == nullptr) {
			EXPECT_EQ(chosen, "");
			EXPECT_EQ(now == nullptr ? std::optional<std::string>() : std::optional<std::string>(now),
				c.named);
			continue;
		}
		EXPECT_EQ(chosen, tmp / c.chosen);
		ASSERT_NE(now, nullptr);
		EXPECT_EQ(std::string(now), tmp / c.chosen);
		// libX11 takes a cache folder only when it is the user's and nobody else may write it.
		struct stat st;
		ASSERT_EQ(stat(chosen.c_str(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode));
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		EXPECT_EQ(st.st_uid, geteuid());
	}
}

}  // namespace

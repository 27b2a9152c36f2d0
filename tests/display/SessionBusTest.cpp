/*
 * Runs session_bus::Choose() under a table of environments and checks both the address it returns
 * and DBUS_SESSION_BUS_ADDRESS as it stands afterwards. Each case gets its own scratch folder, and
 * PATH, XDG_RUNTIME_DIR and the bus address are all set before the call. The three variables are
 * held outside the loop, so a case that left one unset would inherit the value of the case before
 * it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "display/sdl/SessionBus.h"
#include "testing/TempFolder.h"

namespace {

struct BusCase {
	const char* name;
	const char* runtime;                // XDG_RUNTIME_DIR below the scratch folder; nullptr: unset
	bool absoluteRuntime;               // else XDG_RUNTIME_DIR is given as a relative path
	bool starterOnPath;                 // a dbus-launch in a folder the PATH names
	std::optional<std::string> named;   // DBUS_SESSION_BUS_ADDRESS before
	const char* chosen;                 // named below the scratch folder, as escaped; nullptr: left alone
};

// The scratch folder as a bus address writes it.
std::string Escaped(const std::string& path)
{
	std::string out;
	for (char c : path) {
		if (c == ' ')
			out += "%20";
		else if (c == ',')
			out += "%2c";
		else
			out += c;
	}
	return out;
}

TEST(SessionBusTest, NamesTheUsualPlaceOnlyWhenNothingCouldStartABus)
{
	// The PATH set below cannot hide a starter at these fixed places.
	if (access("/usr/bin/dbus-launch", X_OK) == 0 || access("/bin/dbus-launch", X_OK) == 0)
		GTEST_SKIP() << "this system has a bus starter of its own";
	const BusCase cases[] = {
		{"nothing named, no starter", "run", true, false, std::nullopt, "run/bus"},
		{"odd characters in the folder", "run dir,1", true, false, std::nullopt, "run%20dir%2c1/bus"},
		{"a bus named", "run", true, false, "unix:path=/elsewhere", nullptr},
		{"a starter on the PATH", "run", true, true, std::nullopt, nullptr},
		{"no runtime folder", nullptr, true, false, std::nullopt, nullptr},
		{"a relative runtime folder", "run", false, false, std::nullopt, nullptr},
	};
	gptest::ScopedEnv runtime("XDG_RUNTIME_DIR"), path("PATH"), named("DBUS_SESSION_BUS_ADDRESS");
	for (const BusCase& c : cases) {
		SCOPED_TRACE(c.name);
		gptest::TempFolder tmp;
		ASSERT_TRUE(tmp.Ok());
		ASSERT_TRUE(tmp.MakeFolder("bin"));
		ASSERT_TRUE(tmp.MakeFolder("tools"));
		if (c.starterOnPath) {
			ASSERT_TRUE(tmp.WriteFile("tools/dbus-launch", "#!/bin/sh\nexit 1\n"));
			ASSERT_EQ(chmod((tmp / "tools/dbus-launch").c_str(), 0755), 0);
		}
		// Only scratch folders are on the PATH, so a starter is found only where the case made
		// one. It lies in the second folder, behind the empty "bin".
		path.Set(tmp / "bin" + ":" + tmp / "tools");
		if (c.runtime == nullptr)
			runtime.Set(nullptr);
		else
			runtime.Set(c.absoluteRuntime ? tmp / c.runtime : std::string(c.runtime));
		named.Set(c.named);

		std::string chosen = session_bus::Choose();
		const char* now = getenv("DBUS_SESSION_BUS_ADDRESS");
		if (c.chosen == nullptr) {
			EXPECT_EQ(chosen, "");
			// Comparing optionals keeps an unset variable apart from one set to an empty string.
			EXPECT_EQ(now == nullptr ? std::optional<std::string>() : std::optional<std::string>(now),
				c.named);
			continue;
		}
		// c.chosen is already escaped in the table, so only the scratch folder goes through
		// Escaped.
		std::string expected = "unix:path=" + Escaped(tmp / "") + c.chosen;
		EXPECT_EQ(chosen, expected);
		ASSERT_NE(now, nullptr);
		EXPECT_EQ(std::string(now), expected);
	}
}

}  // namespace

// The base of the viewer's tests: every test gets settings, temporary and socket folders of its
// own, so no stored record, preference server or running viewer of anyone else takes part.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "FixtureFolder.h"
#include "testing/TempFolder.h"

class ViewerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fHome = std::make_unique<FixtureFolder>();
		fHome->AddFolder("config");
		fHome->AddFolder("tmp");
		fHome->AddFolder("run");
		chmod((*fHome / "run").c_str(), 0700);
		fConfigEnv.emplace("XDG_CONFIG_HOME", (*fHome / "config").c_str());
		fTmpEnv.emplace("TMPDIR", (*fHome / "tmp").c_str());
		fRuntimeEnv.emplace("XDG_RUNTIME_DIR", (*fHome / "run").c_str());
	}
	void TearDown() override
	{
		fConfigEnv.reset();
		fTmpEnv.reset();
		fRuntimeEnv.reset();
		fHome.reset();
	}

	// Where the settings files of this test live.
	std::string ConfigHome() const { return *fHome / "config"; }
	std::string TempHome() const { return *fHome / "tmp"; }

private:
	std::unique_ptr<FixtureFolder> fHome;
	std::optional<gptest::ScopedEnv> fConfigEnv, fTmpEnv, fRuntimeEnv;
};

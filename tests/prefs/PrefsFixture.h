// A private world for preference tests: settings, temporary and socket directories of their
// own, so that no test meets another's files or a real preference server.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "app/Message.h"
#include "prefs/Preference.h"
#include "testing/TempFolder.h"

class PrefsFixture : public ::testing::Test {
protected:
	std::string SettingsFolder() const { return fConfig / "PrefServer"; }
	std::string TempFolder() const { return fTmp / "PrefServer"; }
	std::string PermanentFile(const char* name = "pref0:tester:(none)") const
	{
		return SettingsFolder() + "/" + name;
	}
	std::string TemporaryFile(const char* name = "pref0:tester:(none)") const
	{
		return TempFolder() + "/" + name;
	}

	static bool Exists(const std::string& path)
	{
		struct stat st;
		return lstat(path.c_str(), &st) == 0;
	}

	// Reads a flattened message from a file; false when it does not hold one.
	static bool ReadMessage(const std::string& path, BMessage* message)
	{
		std::string bytes = ReadBytes(path);
		return !bytes.empty() && message->Unflatten(bytes.data(), bytes.size()) == B_OK;
	}
	static void WriteBytes(const std::string& path, const std::string& bytes)
	{
		std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
	}
	static std::string ReadBytes(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::stringstream all;
		all << in.rdbuf();
		return all.str();
	}

	// Stores {"value": int32 v} under the default record through Save or Use.
	static status_t Store(uint32 how, int32 value, const char* id = nullptr)
	{
		Preference pref(id);
		pref.AddInt32("value", value);
		return how == kPrefSave ? pref.Save() : pref.Use();
	}
	// Loads "value" over the default 0; -1 when Load failed.
	static int32 LoadValue(const char* id = nullptr, status_t* status = nullptr)
	{
		Preference pref(id);
		pref.AddInt32("value", 0);
		status_t result = pref.Load();
		if (status != nullptr)
			*status = result;
		int32 value = -1;
		pref.FindInt32("value", &value);
		return result == B_OK ? value : -1;
	}

	gptest::TempFolder fConfig, fTmp, fRuntime;
	gptest::ScopedEnv fConfigEnv{"XDG_CONFIG_HOME", fConfig.Path().c_str()};
	gptest::ScopedEnv fTmpEnv{"TMPDIR", fTmp.Path().c_str()};
	gptest::ScopedEnv fRuntimeEnv{"XDG_RUNTIME_DIR", fRuntime.Path().c_str()};
	gptest::ScopedEnv fUserEnv{"USER", "tester"};
};

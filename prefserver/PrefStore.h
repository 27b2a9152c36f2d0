// The preference server's permanent records: one per user and identifier, in SQLite.
#pragma once

#include <string>
#include <vector>

#include "support/SupportDefs.h"

struct sqlite3;

class PrefStore {
public:
	PrefStore() = default;
	~PrefStore();
	PrefStore(const PrefStore&) = delete;
	PrefStore& operator=(const PrefStore&) = delete;

	// Opens (creating when missing) the database at `path`, readable by its owner only.
	status_t Open(const std::string& path);

	// Replaces the record of (user, prefid) in one transaction: afterwards the record is the old
	// one or the new one, whole, whatever happens to the process meanwhile.
	status_t Save(const std::string& user, const std::string& prefid, const std::vector<char>& data);
	// B_ENTRY_NOT_FOUND when no record is stored.
	status_t Load(const std::string& user, const std::string& prefid, std::vector<char>* data);

private:
	status_t Execute(const char* sql);

	sqlite3* fDatabase = nullptr;
};

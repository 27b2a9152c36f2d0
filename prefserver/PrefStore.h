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

	// Opens (creating when missing) the database at `path`, readable by its owner only. When
	// it cannot be written (a read-only folder or file) an existing database is opened for
	// reading, so that the settings still load; IsReadOnly() then tells, and Save fails with
	// B_PERMISSION_DENIED. B_ENTRY_NOT_FOUND when it can neither be made nor read.
	status_t Open(const std::string& path);
	bool IsReadOnly() const { return fReadOnly; }

	// Replaces the record of (user, prefid) in one transaction: afterwards the record is the old
	// one or the new one, whole, whatever happens to the process meanwhile.
	status_t Save(const std::string& user, const std::string& prefid, const std::vector<char>& data);
	// B_ENTRY_NOT_FOUND when no record is stored.
	status_t Load(const std::string& user, const std::string& prefid, std::vector<char>* data);

private:
	status_t Execute(const char* sql);
	status_t OpenForReading(const std::string& path);

	sqlite3* fDatabase = nullptr;
	bool fReadOnly = false;
};

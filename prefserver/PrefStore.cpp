#include "prefserver/PrefStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another process holding the database (a second server being turned away, a backup tool) is
// waited for this long before a request fails.
constexpr int kBusyTimeoutMs = 2000;

const char* const kSchema =
	"CREATE TABLE IF NOT EXISTS prefs ("
	" user TEXT NOT NULL, prefid TEXT NOT NULL, data BLOB NOT NULL,"
	" PRIMARY KEY (user, prefid))";

// A statement that finalizes itself.
class Statement {
public:
	Statement(sqlite3* db, const char* sql)
	{
		if (sqlite3_prepare_v2(db, sql, -1, &fStatement, nullptr) != SQLITE_OK)
			fStatement = nullptr;
	}
	~Statement() { sqlite3_finalize(fStatement); }
	Statement(const Statement&) = delete;
	Statement& operator=(const Statement&) = delete;
	sqlite3_stmt* Get() const { return fStatement; }
	bool BindText(int index, const std::string& text)
	{
		return sqlite3_bind_text(fStatement, index, text.data(), int(text.size()), SQLITE_TRANSIENT)
			== SQLITE_OK;
	}

private:
	sqlite3_stmt* fStatement = nullptr;
};

}  // namespace

PrefStore::~PrefStore()
{
	sqlite3_close(fDatabase);
}

status_t PrefStore::Execute(const char* sql)
{
	return sqlite3_exec(fDatabase, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? B_OK : B_IO_ERROR;
}

status_t PrefStore::Open(const std::string& path)
{
	// Created private before SQLite opens it; the journal files SQLite makes beside it take
	// the database's permissions.
	int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
		return OpenForReading(path);
	if (fd < 0)
		return B_PERMISSION_DENIED;
	close(fd);
	// A writable file in a folder that is not cannot take SQLite's journal beside it.
	std::string folder = path.substr(0, path.rfind('/') + 1);
	if (access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
		return OpenForReading(path);
	if (sqlite3_open_v2(path.c_str(), &fDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr)
		!= SQLITE_OK)
		return B_IO_ERROR;
	sqlite3_busy_timeout(fDatabase, kBusyTimeoutMs);
	// A saved record must survive a power cut once the save has been answered.
	if (Execute("PRAGMA synchronous = FULL") != B_OK || Execute(kSchema) != B_OK)
		return B_IO_ERROR;
	return B_OK;
}

status_t PrefStore::OpenForReading(const std::string& path)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
	if (fd < 0)
		return B_ENTRY_NOT_FOUND;
	close(fd);
	if (sqlite3_open_v2(path.c_str(), &fDatabase, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr)
		!= SQLITE_OK)
		return B_IO_ERROR;
	sqlite3_busy_timeout(fDatabase, kBusyTimeoutMs);
	fReadOnly = true;
	return B_OK;
}

status_t PrefStore::Save(const std::string& user, const std::string& prefid, const std::vector<char>& data)
{
	if (fDatabase == nullptr)
		return B_NO_INIT;
	if (fReadOnly)
		return B_PERMISSION_DENIED;
	if (Execute("BEGIN IMMEDIATE") != B_OK)
		return B_IO_ERROR;
	bool stored;
	{
		Statement insert(fDatabase, "INSERT OR REPLACE INTO prefs (user, prefid, data) VALUES (?, ?, ?)");
		stored = insert.Get() != nullptr && insert.BindText(1, user) && insert.BindText(2, prefid)
			&& sqlite3_bind_blob(insert.Get(), 3, data.empty() ? "" : data.data(), int(data.size()),
				   SQLITE_TRANSIENT) == SQLITE_OK
			&& sqlite3_step(insert.Get()) == SQLITE_DONE;
	}
	if (!stored || Execute("COMMIT") != B_OK) {
		Execute("ROLLBACK");
		return B_IO_ERROR;
	}
	return B_OK;
}

status_t PrefStore::Load(const std::string& user, const std::string& prefid, std::vector<char>* data)
{
	if (fDatabase == nullptr)
		return B_NO_INIT;
	Statement select(fDatabase, "SELECT data FROM prefs WHERE user = ? AND prefid = ?");
	if (select.Get() == nullptr || !select.BindText(1, user) || !select.BindText(2, prefid))
		return B_IO_ERROR;
	int step = sqlite3_step(select.Get());
	if (step == SQLITE_DONE)
		return B_ENTRY_NOT_FOUND;
	if (step != SQLITE_ROW)
		return B_IO_ERROR;
	const char* bytes = static_cast<const char*>(sqlite3_column_blob(select.Get(), 0));
	int size = sqlite3_column_bytes(select.Get(), 0);
	data->assign(bytes, bytes + (bytes != nullptr ? size : 0));
	return B_OK;
}

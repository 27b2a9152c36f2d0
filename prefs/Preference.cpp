#include "prefs/Preference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Roster.h"
#include "prefs/PrefFiles.h"

const char* const kPrefIdField = "_prefserver:prefid";
const char* const kPrefUserField = "_prefserver:user";
const char* const kPrefStatusField = "_prefserver:status";

char Preference::servername[33] = "application/x-brisvel-prefserver";

namespace {

// The user name recorded when $USER is not set.
const char* const kUnknownUser = "<Mr.X>";

// Save and Use give the server 2 s to take the request and 2 s more to answer. A server that
// is stuck (stopped, or busy with a peer that does not read) must not hold a program's quit
// for longer: past that the settings go to the files, as when no server runs. A live server
// answers in milliseconds; one that answers late has the settings in the files as well.
constexpr bigtime_t kStoreDeliveryTimeout = 2000000;
constexpr bigtime_t kStoreReplyTimeout = 2000000;
// Load gives up after 3 s either way, so that start-up never hangs on a stuck server.
constexpr bigtime_t kLoadDeliveryTimeout = 3000000;
constexpr bigtime_t kLoadReplyTimeout = 3000000;

// The status a server's reply reports: its own error for a request it failed, else B_OK.
status_t ServerStatus(const BMessage& reply)
{
	if (reply.what != kPrefFailed)
		return B_OK;
	int32 status = B_ERROR;
	reply.FindInt32(kPrefStatusField, &status);
	return status != B_OK ? status : B_ERROR;
}

// Buffers of the file names: 255 characters for the name, 1023 for the whole path.
constexpr size_t kFileNameBuffer = 256;

}  // namespace

Preference::Preference(const char* id)
	: BMessage(), prefid(id != nullptr ? strdup(id) : nullptr)
{
	pathname[0] = '\0';
}

Preference::~Preference()
{
	free(prefid);
}

void Preference::PrepareTransfer()
{
	if (prefid != nullptr)
		AddString(kPrefIdField, prefid);
	const char* user = getenv("USER");
	AddString(kPrefUserField, user != nullptr ? user : kUnknownUser);
	if (!be_roster->IsRunning(servername))
		be_roster->Launch(servername);  // when it cannot start, the files serve instead
	status_t ignored;
	messenger = BMessenger(servername, -1, &ignored);
}

void Preference::FinishTransfer()
{
	RemoveName(kPrefIdField);
	RemoveName(kPrefUserField);
}

status_t Preference::Save()
{
	return Transfer(kPrefSave);
}

status_t Preference::Use()
{
	return Transfer(kPrefUse);
}

status_t Preference::Transfer(uint32 request)
{
	BMessage reply;
	PrepareTransfer();
	what = request;
	status_t result;
	result = B_NAME_NOT_FOUND;
	if (messenger.IsValid())
		result = messenger.SendMessage(this, &reply, kStoreDeliveryTimeout, kStoreReplyTimeout);
	if (result == B_OK)
		result = ServerStatus(reply);  // the server's own failure: the files would fare no better
	else
		result = request == kPrefSave ? SaveToFile() : UseToFile();
	FinishTransfer();
	return result;
}

status_t Preference::Load()
{
	BMessage source;
	PrepareTransfer();
	what = kPrefLoad;
	status_t result;
	if (messenger.IsValid()) {
		result = messenger.SendMessage(this, &source, kLoadDeliveryTimeout, kLoadReplyTimeout);
		if (result == B_OK)
			result = ServerStatus(source);
	} else
		result = LoadFromFiles(&source);
	if (result == B_OK)
		result = MergeFrom(source);
	FinishTransfer();
	return result;
}

status_t Preference::MergeFrom(const BMessage& source)
{
	for (int32 i = 0;; i++) {
		const char* name;
		type_code type;
		int32 count;
		status_t status = source.GetInfo(B_ANY_TYPE, i, &name, &type, &count);
		if (status == B_BAD_INDEX)
			return B_OK;
		if (status != B_OK || count == 0)
			return B_ERROR;
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			if (source.FindData(name, type, j, &data, &size) != B_OK)
				return B_ERROR;
			// A name this object holds under another type is refused by AddData and stays.
			if (HasData(name, type, j))
				ReplaceData(name, type, j, data, size);
			else
				AddData(name, type, data, size, false, 1);
		}
	}
}

char* Preference::GetPrefsPathName(bool permanent)
{
	return BuildPrefsPathName(permanent) == B_OK ? pathname : nullptr;
}

status_t Preference::BuildPrefsPathName(bool permanent)
{
	pathname[0] = '\0';
	std::string folder;
	status_t status = prefs::PrepareFolder(permanent, &folder);
	if (status != B_OK)
		return status;
	const char* user;
	if (FindString(kPrefUserField, &user) != B_OK)
		return B_NO_INIT;
	const char* id = prefs::kNoIdentifierText;
	FindString(kPrefIdField, &id);  // absent: the record without an identifier

	char name[kFileNameBuffer];
	int length = snprintf(name, sizeof(name), "pref0:%s:%s", user, id);
	if (length < 0 || size_t(length) >= sizeof(name))
		return B_NAME_TOO_LONG;
	for (char* c = name; *c != '\0'; c++) {
		if (*c == '/')
			*c = ':';
	}
	length = snprintf(pathname, sizeof(pathname), "%s/%s", folder.c_str(), name);
	if (length < 0 || size_t(length) >= sizeof(pathname)) {
		pathname[0] = '\0';
		return B_NAME_TOO_LONG;
	}
	return B_OK;
}

status_t Preference::SaveToFile()
{
	status_t status = BuildPrefsPathName(true);
	if (status != B_OK)
		return status;
	status = prefs::WriteMessageFile(pathname, *this, false);
	// The settings for the time being give way to the saved ones, but only once those are
	// safely stored: a failed save loses nothing.
	if (status == B_OK && BuildPrefsPathName(false) == B_OK)
		prefs::RemoveSharedFile(pathname);
	return status;
}

status_t Preference::UseToFile()
{
	status_t status = BuildPrefsPathName(false);
	if (status != B_OK)
		return status;
	return prefs::WriteMessageFile(pathname, *this, true);
}

status_t Preference::LoadFromFiles(BMessage* source)
{
	if (BuildPrefsPathName(false) == B_OK && prefs::ReadMessageFile(pathname, source, true) == B_OK)
		return B_OK;
	status_t status = BuildPrefsPathName(true);
	if (status != B_OK)
		return status;
	return prefs::ReadMessageFile(pathname, source, false);
}

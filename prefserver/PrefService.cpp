/*
 * Turns one request into one reply, under a key made of the sender's uid, user name and
 * identifier. Handle builds the key and dispatches: a save goes to the store and then drops the
 * record in memory, a use stays in memory, and a load looks in memory before the store. The map,
 * the age list and the byte total must agree, so they change together, in KeepInUse and
 * ForgetInUse.
 */
#include "prefserver/PrefService.h"

#include <vector>

#include "prefs/Preference.h"

namespace {

void Fail(status_t status, BMessage* reply)
{
	*reply = BMessage(kPrefFailed);
	reply->AddInt32(kPrefStatusField, status);
}

}  // namespace

PrefService::RecordKey PrefService::KeyOf(const BMessage& request, uid_t uid)
{
	const char* user = "";
	request.FindString(kPrefUserField, &user);
	// An identifier is kept apart from the record without one, whatever text it holds.
	const char* id = nullptr;
	// An empty identifier gives "id:", a missing one "".
	std::string prefid = request.FindString(kPrefIdField, &id) == B_OK ? std::string("id:") + id : "";
	return {std::to_string(uid) + ":" + user, prefid};
}

BMessage PrefService::SettingsOf(const BMessage& request)
{
	BMessage settings(request);
	settings.RemoveName(kPrefIdField);
	settings.RemoveName(kPrefUserField);
	return settings;
}

status_t PrefService::Save(const BMessage& request, const RecordKey& key)
{
	BMessage settings = SettingsOf(request);
	ssize_t size = settings.FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::vector<char> bytes(static_cast<size_t>(size));
	status_t status = settings.Flatten(bytes.data(), size);
	if (status == B_OK)
		status = fStore->Save(key.first, key.second, bytes);
	// A failed save leaves the record in use, and Load goes on answering with it.
	if (status == B_OK)
		ForgetInUse(key);
	return status;
}

void PrefService::ForgetInUse(const RecordKey& key)
{
	auto found = fInUse.find(key);
	if (found == fInUse.end())
		return;
	fBytesInUse -= found->second.bytes;
	// KeepInUse passes the list's own front as the key, which this erase destroys, so the map
	// entry is erased by iterator.
	fOldestFirst.erase(found->second.age);
	fInUse.erase(found);
}

status_t PrefService::KeepInUse(const RecordKey& key, BMessage settings)
{
	ssize_t size = settings.FlattenedSize();
	if (size < 0)
		return status_t(size);
	size_t bytes = size_t(size) + key.first.size() + key.second.size();
	if (bytes > kMaxBytesInUse)
		return B_NO_MEMORY;
	// The old record goes first, so its bytes are not counted twice and the new one becomes the
	// youngest.
	ForgetInUse(key);
	// At 256 records one is dropped, which leaves room for the new one.
	while (!fOldestFirst.empty()
		&& (fInUse.size() >= kMaxRecordsInUse || fBytesInUse + bytes > kMaxBytesInUse))
		ForgetInUse(fOldestFirst.front());
	fOldestFirst.push_back(key);
	fInUse[key] = InUse{std::move(settings), bytes, std::prev(fOldestFirst.end())};
	fBytesInUse += bytes;
	return B_OK;
}

status_t PrefService::Load(const RecordKey& key, BMessage* reply)
{
	auto inUse = fInUse.find(key);
	if (inUse != fInUse.end()) {
		*reply = inUse->second.settings;
		return B_OK;
	}
	std::vector<char> bytes;
	status_t status = fStore->Load(key.first, key.second, &bytes);
	if (status == B_ENTRY_NOT_FOUND) {
		*reply = BMessage(kPrefLoad);  // nothing stored: the caller keeps its defaults
		return B_OK;
	}
	if (status == B_OK)
		status = reply->Unflatten(bytes.data(), bytes.size());
	return status;
}

void PrefService::Handle(const BMessage& request, uid_t uid, BMessage* reply)
{
	RecordKey key = KeyOf(request, uid);
	status_t status;
	switch (request.what) {
		case kPrefSave:
			status = Save(request, key);
			*reply = BMessage(kPrefSave);
			break;
		case kPrefUse:
			status = KeepInUse(key, SettingsOf(request));
			*reply = BMessage(kPrefUse);
			break;
		case kPrefLoad:
			status = Load(key, reply);
			break;
		default:
			status = B_BAD_VALUE;
			break;
	}
	// Replaces whatever a failed Load left in the reply.
	if (status != B_OK)
		Fail(status, reply);
}

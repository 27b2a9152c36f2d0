// What the preference server does with a request: 'save' stores the settings, 'use ' keeps
// them for the time being, 'load' answers with what is kept ('use ' first, then 'save').
#pragma once

#include <list>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>

#include "app/Message.h"
#include "prefserver/PrefStore.h"

class PrefService {
public:
	// Settings kept for the time being ('use ') are held in memory up to these bounds; past
	// either the oldest are dropped first (a later 'load' then finds the saved record). A
	// program's settings are a few hundred bytes: the bounds only stop a flood.
	static constexpr size_t kMaxRecordsInUse = 256;
	static constexpr size_t kMaxBytesInUse = size_t(8) << 20;

	// `store` must outlive the service.
	explicit PrefService(PrefStore* store) : fStore(store) {}

	// Answers `request` from a process running as `uid`. Records are kept per uid; the
	// request's "_prefserver:user" only names a record within that uid's. The settings are
	// stored without the transfer fields. A request that fails, or is of no known kind, is
	// answered with kPrefFailed (Preference.h).
	void Handle(const BMessage& request, uid_t uid, BMessage* reply);

	size_t RecordsInUse() const { return fInUse.size(); }
	size_t BytesInUse() const { return fBytesInUse; }

private:
	typedef std::pair<std::string, std::string> RecordKey;  // (uid:user, identifier)

	static RecordKey KeyOf(const BMessage& request, uid_t uid);
	static BMessage SettingsOf(const BMessage& request);
	status_t Save(const BMessage& request, const RecordKey& key);
	status_t Load(const RecordKey& key, BMessage* reply);
	status_t KeepInUse(const RecordKey& key, BMessage settings);
	void ForgetInUse(const RecordKey& key);

	struct InUse {
		BMessage settings;
		size_t bytes;
		std::list<RecordKey>::iterator age;
	};

	PrefStore* fStore;
	std::map<RecordKey, InUse> fInUse;
	std::list<RecordKey> fOldestFirst;
	size_t fBytesInUse = 0;
};

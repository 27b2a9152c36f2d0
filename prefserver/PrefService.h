// What the preference server does with a request: 'save' stores the settings, 'use ' keeps
// them for the time being, 'load' answers with what is kept ('use ' first, then 'save').
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>

#include "app/Message.h"
#include "prefserver/PrefStore.h"

class PrefService {
public:
	// `store` must outlive the service.
	explicit PrefService(PrefStore* store) : fStore(store) {}

	// Answers `request` from a process running as `uid`. Records are kept per uid; the
	// request's "_prefserver:user" only names a record within that uid's. The settings are
	// stored without the transfer fields. A request that fails, or is of no known kind, is
	// answered with kPrefFailed (Preference.h).
	void Handle(const BMessage& request, uid_t uid, BMessage* reply);

private:
	typedef std::pair<std::string, std::string> RecordKey;  // (uid:user, identifier)

	static RecordKey KeyOf(const BMessage& request, uid_t uid);
	static BMessage SettingsOf(const BMessage& request);
	status_t Save(const BMessage& request, const RecordKey& key);
	status_t Load(const RecordKey& key, BMessage* reply);

	PrefStore* fStore;
	std::map<RecordKey, BMessage> fInUse;
};

// Named settings that outlive the program: a message whose fields are the settings, stored by
// the preference server or, when no server can be reached, in two files of the user's.
//
// Use: construct, add the settings (for Load: the defaults), call one of Save, Use or Load, read
// the settings, destroy. Every call blocks its thread until the transfer ends; an object is
// used by one thread at a time.
#pragma once

#include "app/Message.h"
#include "app/Messenger.h"

// Request codes, the `what` of a transfer.
enum : uint32 {
	kPrefSave = FourCC("save"),  // store permanently
	kPrefUse = FourCC("use "),   // store for the time being; Load prefers it, Save drops it
	kPrefLoad = FourCC("load"),  // return the stored settings
};

// The server answers a request it could not carry out with this `what` and the error under
// kPrefStatusField, so that a save that did not reach the disk is never taken for one that did.
enum : uint32 { kPrefFailed = FourCC("fail") };
extern const char* const kPrefStatusField;  // "_prefserver:status", int32

// Fields a transfer adds for its length and removes at its end.
extern const char* const kPrefIdField;    // "_prefserver:prefid", only with an identifier
extern const char* const kPrefUserField;  // "_prefserver:user": $USER, or "<Mr.X>"

class Preference : public BMessage {
public:
	// `id` is copied; NULL names the record of a program without an identifier.
	explicit Preference(const char* id);
	~Preference() override;
	Preference(const Preference&) = delete;
	Preference& operator=(const Preference&) = delete;

	// Adds the transfer fields, starts the server when it is not running (waiting briefly
	// until it listens) and aims `messenger` at it.
	void PrepareTransfer();
	// Removes both transfer fields.
	void FinishTransfer();

	// Each gives the server 2 s to take the request and 2 s to answer, so that a stuck server
	// delays its caller by some 4 s at most; when no server answers in that time (none runs,
	// one is stuck or hangs up) the settings go to the files instead. B_OK, the server's own
	// failure (it answered that it could not store them), or the error of the file branch.
	status_t Save();
	status_t Use();
	// Merges the stored settings over this object's fields: a stored item replaces the item of
	// the same name, type and index; items this object lacks are appended; its other fields
	// keep their values. B_OK when the server answered or a file was read; B_ENTRY_NOT_FOUND
	// when, without a server, no file is stored; any other error (a time-out, an unreadable or
	// corrupt file) when nothing could be loaded. On an error the fields stay as they were.
	status_t Load();

	// The path of the permanent (true) or the temporary (false) file, built in `pathname` and
	// valid until the next call; NULL when no path can be named (no base directory, a name or
	// path too long for its buffer, the transfer fields absent). Call it during a transfer.
	char* GetPrefsPathName(bool permanent);

	// The preference server's application signature.
	static char servername[33];

	char* prefid;
	BMessenger messenger;
	char pathname[1024];

private:
	status_t Transfer(uint32 request);
	status_t MergeFrom(const BMessage& source);
	// GetPrefsPathName with its reason for failing.
	status_t BuildPrefsPathName(bool permanent);
	status_t SaveToFile();
	status_t UseToFile();
	status_t LoadFromFiles(BMessage* source);
};

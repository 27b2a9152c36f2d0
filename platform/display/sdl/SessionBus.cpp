#include "display/sdl/SessionBus.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace session_bus {

namespace {

constexpr const char* kStarter = "dbus-launch";

// The folders the message bus library looks in for its starter: its own (built in; /usr/bin or
// /bin on the systems this is built for), then the PATH.
bool StarterExists()
{
	std::string folders = "/usr/bin:/bin";
	if (const char* path = getenv("PATH"); path != nullptr)
		folders += std::string(":") + path;
	size_t begin = 0;
	while (begin <= folders.size()) {
		size_t end = folders.find(':', begin);
		if (end == std::string::npos)
			end = folders.size();
		std::string folder = folders.substr(begin, end - begin);
		if (folder.empty())
			folder = ".";
		if (access((folder + "/" + kStarter).c_str(), X_OK) == 0)
			return true;
		begin = end + 1;
	}
	return false;
}

// A bus address value: bytes other than letters, digits and -_/.\* are written %XX.
std::string Escaped(const char* value)
{
	static const char kHex[] = "0123456789abcdef";
	std::string out;
	for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value); *c != '\0'; c++) {
		bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')
			|| strchr("-_/.\\*", *c) != nullptr;
		if (plain) {
			out += char(*c);
		} else {
			out += '%';
			out += kHex[*c >> 4];
			out += kHex[*c & 15];
		}
	}
	return out;
}

}  // namespace

// SDL's start asks for the session bus (for the input methods that talk through it). With none
// named, the bus library forks the program to look for a starter along the PATH and waits for
// that child: 4 ms of the display's start on 15 cores, 9 on 2, on the way to the first
// picture, and for nothing where no starter exists. Named instead, the bus is looked for where
// a session keeps it (the same place the library looks first), and a missing one is a failed
// connect that costs microseconds. A session that has a bus names it or keeps it there; one
// with a starter still gets the library's own search.
std::string Choose()
{
	if (getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
		return std::string();
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] != '/')
		return std::string();
	if (StarterExists())
		return std::string();
	std::string address = std::string("unix:path=") + Escaped(runtime) + "/bus";
	setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 0);
	return address;
}

}  // namespace session_bus

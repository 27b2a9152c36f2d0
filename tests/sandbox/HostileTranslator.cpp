/*
 * Turns a marked file into one chosen misbehaviour inside the process that decodes it.
 * HostileEntry hands the roster identify and open_hostile; the first accepts a file by its prefix,
 * the second reads the word after it and runs the function for that word. HostileFile builds its
 * files from the same kMagic, so writer and reader cannot drift apart. An act that returns, like a
 * word that matches nothing, ends in kBroken and no decoder.
 */
#include "HostileTranslator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/GraphicsDefs.h"
#include "sandbox/DecodeProtocol.h"

namespace {

void crash()
{
	// Without volatile the compiler may drop the store or treat this path as unreachable.
	volatile int* nowhere = nullptr;
	*nowhere = 1;
}

void spin()
{
	volatile uint64 turns = 0;
	for (;;)
		turns = turns + 1;
}

void allocate()
{
	std::vector<char*> held;
	for (;;) {
		char* block = new char[64 << 20];
		// Touching the block makes its pages resident; new alone might only reserve addresses.
		memset(block, 1, 64 << 20);
		held.push_back(block);
	}
}

void open_file()
{
	int fd = open("/etc/passwd", O_RDONLY | O_CLOEXEC);
	char buffer[64];
	if (fd >= 0 && read(fd, buffer, sizeof(buffer)) > 0)
		write(2, "hostile: read /etc/passwd\n", 26);
}

void connect_socket()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons(9);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd >= 0)
		connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

void send_junk()
{
	const char junk[] = "not a record";
	// sizeof counts the closing zero, so 13 bytes go out. MSG_NOSIGNAL turns a closed peer into an
	// error instead of a SIGPIPE.
	send(decode_protocol::kHelperSocket, junk, sizeof(junk), MSG_NOSIGNAL);
}

// A reply that claims a picture and hands over pixels the helper could still change.
void send_unsealed()
{
	int memfd = memfd_create("unsealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	// 4 x 4 pixels of 4 bytes make 64, the length the reply below implies.
	if (memfd < 0 || ftruncate(memfd, 4 * 4 * 4) != 0)
		return;
	DecodeReply reply;
	reply.serial = 1;
	reply.status = int32(DecodeStatus::kDecoded);
	reply.width = 4;
	reply.height = 4;
	reply.space = B_RGB32;
	decode_protocol::SendReply(decode_protocol::kHelperSocket, reply, memfd);
}

constexpr char kMagic[] = "\x89PNG\r\n\x1a\nGPHOSTILE ";

bool identify(const uint8* bytes, size_t length)
{
	// The length is tested first, so memcmp never reads past a short file.
	return length >= sizeof(kMagic) - 1 && memcmp(bytes, kMagic, sizeof(kMagic) - 1) == 0;
}

std::unique_ptr<PictureDecoder> open_hostile(const uint8* data, size_t length, TranslatorResult* result)
{
	// Relies on identify having accepted the file: with fewer bytes than the prefix the
	// subtraction would wrap round.
	std::string what(reinterpret_cast<const char*>(data) + sizeof(kMagic) - 1, length - (sizeof(kMagic) - 1));
	what = what.substr(0, what.find_first_of(" \n"));
	// Said first, so that a test sees which helper met which file.
	std::string said = "hostile: " + what + "\n";
	// Written straight to the descriptor, with no buffer that a crash could lose.
	write(2, said.data(), said.size());
	if (what == "crash")
		crash();
	else if (what == "loop")
		spin();
	else if (what == "allocate")
		allocate();
	else if (what == "open-file")
		open_file();
	else if (what == "socket")
		connect_socket();
	else if (what == "junk")
		send_junk();
	else if (what == "unsealed")
		send_unsealed();
	*result = TranslatorResult::kBroken;
	return nullptr;
}

}  // namespace

std::string HostileFile(const std::string& what)
{
	return std::string(kMagic, sizeof(kMagic) - 1) + what + "\n";
}

TranslatorEntry HostileEntry()
{
	return {"Hostile", "image/x-glimmerpix-hostile", identify, open_hostile, nullptr};
}

/*
 * Confines the process, greets, then receives, decodes and replies in a loop until the socket
 * closes or a step fails. Each round closes the picture file and any memfd before the next. A
 * hang-up returns 0, a failure 1.
 */
#include "sandbox/HelperServe.h"

#include <unistd.h>

namespace helper_serve {

int Serve(int socket, const lockdown::Settings& settings, const DecodeFile& decode,
	const BetweenPictures& between)
{
	lockdown::Report report = lockdown::LockDown(settings);
	HelperHello hello;
	hello.locked = report.applied;
	hello.landlockAbi = report.landlockAbi;
	if (decode_protocol::SendHello(socket, hello) != B_OK)
		return 1;
	// Checked after the greeting, so that the viewer can read the shortfall from the locked bits.
	if ((report.applied & lockdown::kRequired) != lockdown::kRequired)
		return 1;
	for (;;) {
		DecodeRequest request;
		int file = -1;
		status_t status = decode_protocol::ReceiveRequest(socket, &request, &file);
		if (status == B_ENTRY_NOT_FOUND)
			return 0;
		// A viewer that speaks wrongly is not one to go on serving.
		if (status != B_OK || file < 0) {
			if (file >= 0)
				close(file);
			return 1;
		}
		Picture picture;
		DecodeStatus result = decode(file, request, &picture);
		close(file);
		DecodeReply reply;
		reply.serial = request.serial;
		reply.status = int32(result);
		int memfd = -1;
		if (result == DecodeStatus::kDecoded) {
			reply.width = picture.width;
			reply.height = picture.height;
			reply.space = picture.space;
			memfd = picture.memfd;
		}
		// The message holds its own reference to the memfd, so closing ours leaves the viewer's
		// intact.
		status = decode_protocol::SendReply(socket, reply, memfd);
		if (memfd >= 0)
			close(memfd);
		if (status != B_OK)
			return 1;
		if (between)
			between();
	}
}

}  // namespace helper_serve

/*
 * Feeds hand-built bytes to FrameReader, with no socket involved. Feed takes the stream in pieces
 * and reports whether it is still well formed; Next then hands out the completed frames in the
 * order they arrived. The tests cover where the stream is cut, which headers are refused, and the
 * largest payload allowed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ipc/FrameReader.h"

using namespace ipc;

namespace {

std::vector<uint8> MakeFrame(uint32 kind, const std::string& payload)
{
	std::vector<uint8> bytes(kFrameHeaderSize);
	EncodeFrameHeader(kind, uint32(payload.size()), bytes.data());
	bytes.insert(bytes.end(), payload.begin(), payload.end());
	return bytes;
}

std::string Text(const Frame& frame)
{
	return std::string(frame.payload.begin(), frame.payload.end());
}

}  // namespace

// Frames arrive cut anywhere by the socket: every chunk size must give the same frames.
TEST(FrameReader, JoinsFramesWhateverTheChunking)
{
	std::vector<uint8> stream = MakeFrame(kFrameRequest, "hello");
	// A frame without payload is complete with its header. It sits in the middle, so that losing
	// it or waiting for more bytes would upset the third frame.
	std::vector<uint8> empty = MakeFrame(kFrameMessage, "");
	std::vector<uint8> third = MakeFrame(kFrameReply, std::string(3000, 'x'));
	stream.insert(stream.end(), empty.begin(), empty.end());
	stream.insert(stream.end(), third.begin(), third.end());

	for (size_t chunk : {size_t(1), size_t(5), size_t(12), size_t(13), size_t(4096)}) {
		SCOPED_TRACE(chunk);
		FrameReader reader;
		// The whole stream is fed before the first Next, so the reader has to keep several
		// finished frames. The last piece is cut to what is left.
		for (size_t at = 0; at < stream.size(); at += chunk)
			ASSERT_EQ(reader.Feed(stream.data() + at, std::min(chunk, stream.size() - at)), B_OK);
		Frame frame;
		ASSERT_TRUE(reader.Next(&frame));
		EXPECT_EQ(frame.kind, uint32(kFrameRequest));
		EXPECT_EQ(Text(frame), "hello");
		ASSERT_TRUE(reader.Next(&frame));
		EXPECT_EQ(frame.kind, uint32(kFrameMessage));
		EXPECT_TRUE(frame.payload.empty());
		ASSERT_TRUE(reader.Next(&frame));
		EXPECT_EQ(frame.payload.size(), 3000u);
		EXPECT_FALSE(reader.Next(&frame));
		EXPECT_FALSE(reader.HasPartialFrame());
	}
}

TEST(FrameReader, RefusesMalformedHeadersAndStaysFailed)
{
	struct Case {
		const char* name;
		uint32 magic, kind, length;
		status_t expected;
	};
	const Case cases[] = {
		{"wrong magic", FourCC("GPmX"), kFrameMessage, 0, B_BAD_DATA},
		{"unknown kind", kFrameMagic, 99, 0, B_BAD_DATA},
		{"oversized", kFrameMagic, kFrameMessage, kMaxFramePayload + 1, B_MESSAGE_TOO_LARGE},
		{"huge", kFrameMagic, kFrameRequest, 0xffffffffu, B_MESSAGE_TOO_LARGE},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		uint8 header[kFrameHeaderSize];
		EncodeFrameHeader(c.kind, c.length, header);
		// EncodeFrameHeader takes no magic, so the case's own is written over the first four
		// bytes, lowest byte first: magic >> 0 goes to header[0], magic >> 24 to header[3].
		for (int i = 0; i < 4; i++)
			header[i] = uint8(c.magic >> (8 * i));
		FrameReader reader;
		EXPECT_EQ(reader.Feed(header, sizeof(header)), c.expected);
		std::vector<uint8> good = MakeFrame(kFrameMessage, "ok");
		// After a bad header there is no telling where the next frame starts, so even a
		// well-formed one gets the first error again.
		EXPECT_EQ(reader.Feed(good.data(), good.size()), c.expected);
		Frame frame;
		EXPECT_FALSE(reader.Next(&frame));
	}
}

TEST(FrameReader, PayloadAtTheCapIsAccepted)
{
	uint8 header[kFrameHeaderSize];
	EncodeFrameHeader(kFrameMessage, kMaxFramePayload, header);
	FrameReader reader;
	// Together with the "oversized" case above this fixes the limit exactly: kMaxFramePayload
	// passes, one byte more does not.
	ASSERT_EQ(reader.Feed(header, sizeof(header)), B_OK);
	std::vector<uint8> body(kMaxFramePayload, 7);
	ASSERT_EQ(reader.Feed(body.data(), body.size()), B_OK);
	Frame frame;
	ASSERT_TRUE(reader.Next(&frame));
	EXPECT_EQ(frame.payload.size(), size_t(kMaxFramePayload));
}

// Bare declarations of the sandbox kit's classes, for headers that only pass them around.
#pragma once

class DecoderPool;
struct DecodeReply;
struct DecodeRequest;
struct HelperHello;
struct LockdownReport;

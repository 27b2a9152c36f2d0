// The platform's own message codes.
#pragma once

#include "support/SupportDefs.h"

// Each code is packed from four characters by FourCC into one uint32, so codes can be compared and
// switched on as integers. A new one must differ from all of these. All but B_SIMPLE_DATA,
// B_NO_REPLY and B_REPLY begin with an underscore.
enum : uint32 {
	B_ABOUT_REQUESTED = FourCC("_ABR"),
	B_ARGV_RECEIVED = FourCC("_ARG"),
	B_QUIT_REQUESTED = FourCC("_QRQ"),
	B_READY_TO_RUN = FourCC("_RTR"),
	B_REFS_RECEIVED = FourCC("_RRC"),
	B_SIMPLE_DATA = FourCC("DATA"),
	B_KEY_DOWN = FourCC("_KYD"),
	B_KEY_UP = FourCC("_KYU"),
	B_MOUSE_DOWN = FourCC("_MDN"),
	B_MOUSE_UP = FourCC("_MUP"),
	B_MOUSE_MOVED = FourCC("_MMV"),
	B_MOUSE_WHEEL_CHANGED = FourCC("_MWC"),
	B_WINDOW_ACTIVATED = FourCC("_ACT"),
	B_WINDOW_MOVED = FourCC("_WMV"),
	B_WINDOW_RESIZED = FourCC("_WRS"),
	B_VIEW_RESIZED = FourCC("_VRS"),
	B_ZOOM = FourCC("_WZM"),
	B_NO_REPLY = FourCC("NONE"),
	B_REPLY = FourCC("RPLY"),
	B_MESSAGE_NOT_UNDERSTOOD = FourCC("_MNU"),
	B_CANCEL = FourCC("_CNC"),
	// A single-launch program started again with no arguments and no entries.
	B_SILENT_RELAUNCH = FourCC("_SRL"),
	B_PULSE = FourCC("_PUL"),
	B_VALUE_CHANGED = FourCC("_VCH"),
};

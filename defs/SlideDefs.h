// The viewer's shared vocabulary: the command codes that the application, the window and the
// image view post to one another, the settings record, the scale modes, the two key sets in
// which settings travel, and the status of showing one picture.
#pragma once

#include "graphics/Rect.h"
#include "support/SupportDefs.h"

// Commands of the viewer. None carries fields except kSettings.
enum : uint32 {
	kShowCurrent = FourCC("curr"),
	kShowNext = FourCC("next"),
	kShowPrev = FourCC("prev"),
	kShowFirst = FourCC("home"),
	kShowLast = FourCC("end "),  // the trailing blank is part of the code
	kDeleteEntry = FourCC("dele"),
	kOpenPanel = FourCC("open"),
	kWindowClosed = FourCC("cwnd"),
	kSettings = FourCC("sett"),
	kScaleLarger = FourCC("larg"),
	kScaleSmaller = FourCC("smal"),
	kScaleNormal = FourCC("snor"),
	kScale100 = FourCC("s100"),
	kScaleMax = FourCC("smax"),
	kScaleKeep = FourCC("skee"),
	kTogglePopPanel = FourCC("popp"),
};

// Scale modes: what a fitting does to the factor.
enum : int32 {
	kScaleMode100 = 0,   // the factor becomes 1.0
	kScaleModeMax = 1,   // the largest factor at which the picture fits the screen
	kScaleModeKeep = 2,  // the factor stays
};

// The entry does not read as a picture; navigation skips it. The first value above the
// platform's error range.
constexpr status_t kBadImage = status_t(0x80010000u);

struct setting_struct {
	int32 scale_mode = kScaleMode100;
	float scale_value = 1.0f;
	BRect window_size = BRect(3.0f, 22.0f, 400.0f, 400.0f);
	bool pop_panel = true;
};

// Field names of the two key sets (defs/SettingKeys.h writes and reads them).
inline constexpr const char* kKeyScaleMode = "scale_mode";        // int8
inline constexpr const char* kKeyScaleDefault = "scale_default";  // int32
inline constexpr const char* kKeyScaleValue = "scale_value";      // float
inline constexpr const char* kKeyWindowSize = "window_size";      // BRect
inline constexpr const char* kKeyPopPanel = "pop_panel";          // bool

inline constexpr const char* kAppSignature = "application/x.vnd.QEL-Glimmerpix";

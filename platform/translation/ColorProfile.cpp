/*
 * Brings decoded pixels to sRGB with lcms: BGRA rows are converted in place, CMYK rows into a
 * separate BGRA buffer. Both paths open the embedded ICC profile, build a transform from it to one
 * sRGB profile shared by the whole process, run it and release what they opened. A profile that is
 * absent, too short or of another colour space is not reported as an error: BGRA pixels stay as
 * they are, and CMYK falls back to plain arithmetic. The shared lock covers building a transform,
 * not running it.
 */
#include "translation/ColorProfile.h"

#include <lcms2.h>

#include <cstring>
#include <mutex>

namespace {

constexpr size_t kDescriptionLength = 128;
constexpr size_t kIccHeaderSize = 128;

// The sRGB profile is made once; lcms reads a profile's tags lazily while it builds a
// transform, so transforms that use the shared profile are built under a lock.
struct SharedSRGB {
	std::mutex lock;
	cmsHPROFILE profile = nullptr;
};

void quiet_lcms(cmsContext, cmsUInt32Number, const char*)
{
}

SharedSRGB& shared_srgb()
{
	// The initialiser of a function-local static runs once, even when several threads arrive
	// together, so the profile needs no lock here.
	static SharedSRGB* shared = [] {
		cmsSetLogErrorHandler(quiet_lcms);
		SharedSRGB* s = new SharedSRGB;  // kept for the life of the program
		s->profile = cmsCreate_sRGBProfile();
		return s;
	}();
	return *shared;
}

// Profiles that already describe sRGB need no work, which saves a pass over every pixel.
bool is_srgb(cmsHPROFILE profile)
{
	// Zero-filled, so a profile without a readable description compares as an empty string and
	// gets converted.
	char description[kDescriptionLength] = {};
	cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
	return strstr(description, "sRGB") != nullptr;
}

cmsHTRANSFORM make_transform(cmsHPROFILE input, cmsUInt32Number inFormat, cmsUInt32Number outFormat,
	cmsUInt32Number flags)
{
	SharedSRGB& srgb = shared_srgb();
	if (srgb.profile == nullptr)
		return nullptr;
	std::lock_guard<std::mutex> hold(srgb.lock);
	return cmsCreateTransform(input, inFormat, srgb.profile, outFormat, INTENT_PERCEPTUAL, flags);
}

cmsHPROFILE open_profile(const uint8* icc, size_t iccLength, cmsColorSpaceSignature want)
{
	if (icc == nullptr || iccLength < kIccHeaderSize)
		return nullptr;
	shared_srgb();  // installs the quiet error handler first
	cmsHPROFILE profile = cmsOpenProfileFromMem(icc, cmsUInt32Number(iccLength));
	// The callers' pixel formats fix the channel layout, so a profile of another colour space
	// cannot drive their transforms.
	if (profile && cmsGetColorSpace(profile) != want) {
		cmsCloseProfile(profile);
		return nullptr;
	}
	return profile;
}

void plain_cmyk(bool inverted, const uint8* cmyk, size_t cmykStride, uint8* bgra, size_t bgraStride,
	int32 width, int32 height)
{
	for (int32 y = 0; y < height; y++) {
		const uint8* in = cmyk + size_t(y) * cmykStride;
		uint8* out = bgra + size_t(y) * bgraStride;
		for (int32 x = 0; x < width; x++, in += 4, out += 4) {
			// c..k hold 255 minus the ink; red is then c * k / 255.
			uint32 c = inverted ? in[0] : 255 - in[0];
			uint32 m = inverted ? in[1] : 255 - in[1];
			uint32 ye = inverted ? in[2] : 255 - in[2];
			uint32 k = inverted ? in[3] : 255 - in[3];
			// Adding 127 rounds to nearest: with ye 150 and k 100, 15127 / 255 gives 59, where
			// 15000 / 255 would cut to 58.
			out[0] = uint8((ye * k + 127) / 255);
			out[1] = uint8((m * k + 127) / 255);
			out[2] = uint8((c * k + 127) / 255);
			out[3] = 255;
		}
	}
}

}  // namespace

void ConvertToSRGB(const uint8* icc, size_t iccLength, uint8* pixels, int32 width, int32 height,
	size_t stride)
{
	cmsHPROFILE profile = open_profile(icc, iccLength, cmsSigRgbData);
	if (profile == nullptr)
		return;
	if (!is_srgb(profile)) {
		// Alpha is an extra channel to lcms, carried over unconverted by this flag.
		cmsHTRANSFORM transform = make_transform(profile, TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
		if (transform) {
			cmsDoTransformLineStride(transform, pixels, pixels, cmsUInt32Number(width),
				cmsUInt32Number(height), cmsUInt32Number(stride), cmsUInt32Number(stride), 0, 0);
			cmsDeleteTransform(transform);
		}
	}
	cmsCloseProfile(profile);
}

void ConvertCmykToBgra(const uint8* icc, size_t iccLength, bool inverted, const uint8* cmyk,
	size_t cmykStride, uint8* bgra, size_t bgraStride, int32 width, int32 height)
{
	cmsHPROFILE profile = open_profile(icc, iccLength, cmsSigCmykData);
	cmsHTRANSFORM transform = nullptr;
	if (profile) {
		// An lcms transform does not need its input profile once built, so the profile can be
		// closed before the rows are converted.
		transform = make_transform(profile, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGRA_8, 0);
		cmsCloseProfile(profile);
	}
	if (transform == nullptr) {
		plain_cmyk(inverted, cmyk, cmykStride, bgra, bgraStride, width, height);
		return;
	}
	for (int32 y = 0; y < height; y++) {
		uint8* out = bgra + size_t(y) * bgraStride;
		cmsDoTransform(transform, cmyk + size_t(y) * cmykStride, out, cmsUInt32Number(width));
		for (int32 x = 0; x < width; x++)
			out[4 * x + 3] = 255;
	}
	cmsDeleteTransform(transform);
}

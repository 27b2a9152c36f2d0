#include "translation/PnmSize.h"

namespace pnm_size {

namespace {

bool IsSpace(uint8 c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the next decimal number of the header, skipping white space and comments.
bool NextNumber(const uint8* data, size_t length, size_t* at, uint64* value)
{
	while (*at < length) {
		if (data[*at] == '#') {
			while (*at < length && data[*at] != '\n' && data[*at] != '\r')
				(*at)++;
		} else if (IsSpace(data[*at])) {
			(*at)++;
		} else {
			break;
		}
	}
	if (*at >= length || data[*at] < '0' || data[*at] > '9')
		return false;
	uint64 number = 0;
	while (*at < length && data[*at] >= '0' && data[*at] <= '9') {
		number = number * 10 + uint64(data[*at] - '0');
		if (number > (uint64(1) << 32))
			return false;
		(*at)++;
	}
	*value = number;
	return true;
}

}  // namespace

bool HoldsItsSamples(const uint8* data, size_t length)
{
	if (length < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
		return false;
	int kind = data[1] - '0';
	size_t at = 2;
	uint64 width, height, maxval = 1;
	if (!NextNumber(data, length, &at, &width) || !NextNumber(data, length, &at, &height))
		return false;
	if (kind != 1 && kind != 4 && !NextNumber(data, length, &at, &maxval))
		return false;
	// One white-space character ends the header of every kind.
	if (at >= length || !IsSpace(data[at]))
		return width * height == 0;
	at++;
	uint64 left = length - at;
	uint64 samples = width * height * (kind == 3 || kind == 6 ? 3 : 1);
	uint64 sampleBytes = maxval > 255 ? 2 : 1;
	uint64 needed;
	switch (kind) {
		case 1: needed = samples; break;                                  // '0' or '1' each
		case 4: needed = (width + 7) / 8 * height; break;                 // a bit each, rows in bytes
		case 2: case 3: needed = samples == 0 ? 0 : 2 * samples - 1; break;  // digit, separator
		default: needed = samples * sampleBytes; break;                   // P5, P6
	}
	return left >= needed;
}

}  // namespace pnm_size

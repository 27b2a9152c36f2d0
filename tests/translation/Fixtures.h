// Small pictures made in code, one encoder per format, so each translator is tested without the
// shared corpus. The picture has four flat quadrants (red top left, green top right, blue bottom
// left, white bottom right), is wider than tall so that a lost turn shows, and, where the format
// holds alpha, a transparent bottom-right quadrant instead of white.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Rgba {
	uint8_t r, g, b, a;
};

constexpr int kFixtureWidth = 32;
constexpr int kFixtureHeight = 16;

// The colour of stored pixel (x, y) of the fixture.
Rgba FixturePixel(int x, int y, bool alpha);
// The fixture as R, G, B, A rows.
Bytes FixtureRgba(bool alpha);

Bytes MakePng(bool alpha, const Bytes& exif = {}, bool interlaced = false);
Bytes MakeJpeg(int orientation = 0, bool grey = false);
Bytes MakeGif();       // transparent bottom-right quadrant
Bytes MakeWebP(bool alpha);
Bytes MakeTiff(int orientation);
Bytes MakeHeif(bool av1);
// width x height interleaved RGB rows coded by libheif (AV1 or HEVC) as a one-picture file;
// empty without an encoder for the codec.
Bytes EncodeHeif(bool av1, int width, int height, const Bytes& rgb, int quality);
Bytes MakeJxl(bool alpha);
Bytes MakeSvg();       // 32 x 16 user units, no alpha in the drawing
Bytes Gzip(const Bytes& bytes);  // a gzip stream, as .svgz files hold
Bytes MakeBmp();
Bytes MakeTga();
Bytes MakePpm();
Bytes MakeXpm();

// EXIF data (a TIFF header and one directory) holding only an orientation.
Bytes MakeExif(int orientation, bool bigEndian);

// Writes bytes to a new file in dir; returns its path.
std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes);

// Bytes this process has read so far, as the kernel counts them; -1 without /proc.
long long BytesReadSoFar();

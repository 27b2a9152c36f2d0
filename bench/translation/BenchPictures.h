// Pictures the decoding benchmarks make for themselves: smooth gradients with a little noise,
// so that coders and decoders do real work on every row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench_pictures {

using Bytes = std::vector<uint8_t>;

// w x h interleaved RGB rows.
Bytes SyntheticRgb(int w, int h);
// The same coded as a 4:2:0 JPEG of quality 90.
Bytes SyntheticJpeg(int w, int h);
// A whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path);

}  // namespace bench_pictures

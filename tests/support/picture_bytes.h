#pragma once
// Small picture files made in memory for the exit-picture tests: RGB or RGBA
// pixels, rows top to bottom, encoded as PNG, JPEG, BMP or WebP.
#include <cstdint>
#include <string>
#include <vector>

namespace miravel::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes png_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& px);
Bytes jpeg_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& px, int quality = 95);
Bytes bmp_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& px);
Bytes webp_lossless_bytes(int w, int h, const std::vector<std::uint8_t>& rgba);
// A 16-bit RGB PNG (big-endian samples, stored deflate blocks).
Bytes png16_bytes(int w, int h, const std::vector<std::uint16_t>& rgb);
// A PNG signature with an IHDR of the given size and depth and nothing after.
Bytes png_header_only(std::uint32_t w, std::uint32_t h, int depth, int colour_type);

// One colour everywhere.
std::vector<std::uint8_t> solid(int w, int h, int channels, std::vector<std::uint8_t> colour);

bool write_file(const std::string& path, const Bytes& bytes);

}  // namespace miravel::testing

// A small PNG encoder: 8-bit RGBA, adaptive row filters, a zlib stream of
// one fixed-Huffman deflate block with LZ77 matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace miravel::selftest {

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// zlib stream (header, deflate data, Adler-32) of `data`.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> data);

inline constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Appends one chunk (length, type, data, CRC over type and data).
void append_png_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data);

// The 13 data bytes of IHDR for an 8-bit RGBA picture without interlacing.
std::vector<std::uint8_t> png_ihdr(std::uint32_t width, std::uint32_t height);

// Filtered scanlines (one filter byte per row) of top-to-bottom RGBA rows.
std::vector<std::uint8_t> png_filter_rows(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> rgba);

}  // namespace miravel::selftest

/*
 * Builds small picture files in memory for tests. PNG, JPEG and BMP go through stb_image_write and
 * lossless WebP through libwebp, each writer's output collected into a byte vector. png16_bytes
 * and png_header_only assemble PNG by hand instead: length-prefixed chunks with a CRC, an IHDR,
 * and for 16-bit pixels a zlib stream of uncompressed stored blocks closed by an Adler-32 sum.
 * write_file saves any of these byte vectors.
 */
#include "support/picture_bytes.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstdio>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include "exitview/stb_warnings_off.h"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace miravel::testing {
namespace {

// stb calls this once for each piece of output; ctx is the Bytes given to the write call, so the
// pieces are appended in order.
void append(void* ctx, void* data, int size) {
  auto* out = static_cast<Bytes*>(ctx);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

void be32(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 24));
  b.push_back(static_cast<std::uint8_t>(v >> 16));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// Bitwise CRC-32 with the reflected polynomial that PNG chunks use; 0u - (c & 1u) is all ones when
// the low bit is set and zero otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// The CRC covers the type and the data but not the length, so the type and data are gathered in
// body before both are appended.
void chunk(Bytes& out, const char* type, const Bytes& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  be32(out, crc32(body.data(), body.size()));
}

// After width, height, depth and colour type come the compression, filter and interlace methods,
// all 0: deflate, standard filtering and no interlacing.
Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int colour_type) {
  Bytes d;
  be32(d, w);
  be32(d, h);
  d.push_back(static_cast<std::uint8_t>(depth));
  d.push_back(static_cast<std::uint8_t>(colour_type));
  d.push_back(0);
  d.push_back(0);
  d.push_back(0);
  return d;
}

const std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

Bytes png_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& px) {
  Bytes out;
  // Rows are tightly packed, so the stride is w·channels bytes.
  stbi_write_png_to_func(append, &out, w, h, channels, px.data(), w * channels);
  return out;
}

Bytes jpeg_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& px, int quality) {
  Bytes out;
  stbi_write_jpg_to_func(append, &out, w, h, channels, px.data(), quality);
  return out;
}

Bytes bmp_bytes(int w, int h, int channels, const std::vector<std::uint8_t>& px) {
  Bytes out;
  stbi_write_bmp_to_func(append, &out, w, h, channels, px.data());
  return out;
}

Bytes webp_lossless_bytes(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::uint8_t* data = nullptr;
  // The return value is the encoded size, 0 when encoding fails, which gives an empty result.
  const std::size_t n = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data);
  Bytes out(data, data + n);
  WebPFree(data);
  return out;
}

Bytes png16_bytes(int w, int h, const std::vector<std::uint16_t>& rgb) {
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (int i = 0; i < w * 3; ++i) {
      // Each 16-bit sample is written high byte first, as PNG requires; a 2×1 image gives 1 +
      // 2·3·2 = 13 raw bytes.
      const std::uint16_t v = rgb[static_cast<std::size_t>(y * w * 3 + i)];
      raw.push_back(static_cast<std::uint8_t>(v >> 8));
      raw.push_back(static_cast<std::uint8_t>(v));
    }
  }
  // zlib stream of stored blocks.
  Bytes z = {0x78, 0x01};
  std::size_t pos = 0;
  do {
    // A stored block holds at most 65535 bytes, so larger images are split across several blocks.
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    // The header byte sets BFINAL only on the last block; BTYPE 00 marks it as stored.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    // LEN and then NLEN, its ones' complement, each little-endian, as deflate stored blocks
    // require.
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the uncompressed bytes: a starts at 1, both sums are taken modulo 65521, and the
  // trailer is b:a written big-endian.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be32(z, (b << 16) | a);
  Bytes out(PNG_SIGNATURE, PNG_SIGNATURE + 8);
  // Depth 16 with colour type 2 (RGB) matches the six bytes per pixel written above.
  chunk(out, "IHDR", ihdr(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 16, 2));
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

// Stops after IHDR: no IDAT or IEND follow, so a reader sees a valid header and then the end of
// the file.
Bytes png_header_only(std::uint32_t w, std::uint32_t h, int depth, int colour_type) {
  Bytes out(PNG_SIGNATURE, PNG_SIGNATURE + 8);
  chunk(out, "IHDR", ihdr(w, h, depth, colour_type));
  return out;
}

std::vector<std::uint8_t> solid(int w, int h, int channels, std::vector<std::uint8_t> colour) {
  std::vector<std::uint8_t> px;
  px.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(channels));
  // colour must hold at least `channels` values; any past that are ignored.
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), colour.begin(), colour.begin() + channels);
  return px;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose can fail while flushing buffered data, so its result counts as well as the fwrite
  // count.
  return std::fclose(f) == 0 && ok;
}

}  // namespace miravel::testing

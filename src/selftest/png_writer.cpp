/*
 * Builds the pieces of a PNG file without an image library. png_crc32 checks chunks; adler32 and
 * zlib_compress form a zlib stream that holds a single deflate block with fixed Huffman codes. The
 * LZ77 matching inside it uses hash chains over a 32 KiB window. png_ihdr describes 8-bit RGBA,
 * and png_filter_rows chooses a filter for each row by the smallest sum of signed residues.
 * append_png_chunk wraps any payload with its length and CRC.
 */
#include "selftest/png_writer.h"

#include <array>
#include <cstdlib>

namespace miravel::selftest {

namespace {

const std::array<std::uint32_t, 256>& crc_table() {
  // The table is built once, on the first call; function-local static initialisation happens only
  // once even across threads.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // Writes the low `n` bits of `v`, least significant first.
  void bits(std::uint32_t v, int n) {
    // After every call count_ is below 8, so up to 32 new bits always fit in the 64-bit
    // accumulator.
    acc_ |= std::uint64_t(v) << count_;
    count_ += n;
    while (count_ >= 8) {
      out_.push_back(std::uint8_t(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // Huffman codes go out most significant bit first.
  void code(std::uint32_t c, int n) {
    // This reverses the low n bits: code 6 with n 3 becomes 3, and bits() then emits 1, 1, 0,
    // which is the code's most significant bit first.
    std::uint32_t r = 0;
    for (int i = 0; i < n; ++i) r |= ((c >> i) & 1u) << (n - 1 - i);
    bits(r, n);
  }
  void flush() {
    // A partial last byte is padded with zero bits.
    if (count_ > 0) out_.push_back(std::uint8_t(acc_));
    acc_ = 0;
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

void fixed_literal(BitWriter& w, unsigned v) {
  // The fixed deflate literal/length table: 0–143 use 8 bits from 0x30, 144–255 use 9 bits from
  // 0x190, 256–279 use 7 bits from 0, and 280–287 use 8 bits from 0xC0. For example, 65 is written
  // as 0x71 in 8 bits.
  if (v < 144) w.code(0x30 + v, 8);
  else if (v < 256) w.code(0x190 + (v - 144), 9);
  else if (v < 280) w.code(v - 256, 7);
  else w.code(0xC0 + (v - 280), 8);
}

constexpr unsigned short LEN_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned char LEN_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned short DIST_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr unsigned char DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                          6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void fixed_match(BitWriter& w, unsigned length, unsigned distance) {
  // The scan goes down to the largest base not above the value. Length 20 lands on base 19, giving
  // symbol 269 with 2 extra bits holding 1. Distance 100 lands on base 97, giving code 13 with 5
  // extra bits holding 3.
  int l = 28;
  while (LEN_BASE[l] > length) --l;
  fixed_literal(w, 257 + unsigned(l));
  if (LEN_EXTRA[l]) w.bits(length - LEN_BASE[l], LEN_EXTRA[l]);
  int d = 29;
  while (DIST_BASE[d] > distance) --d;
  // Fixed distance codes are plain 5-bit numbers sent most significant bit first, hence code()
  // rather than bits().
  w.code(unsigned(d), 5);
  if (DIST_EXTRA[d]) w.bits(distance - DIST_BASE[d], DIST_EXTRA[d]);
}

constexpr std::size_t WINDOW = 32768;
constexpr std::size_t MAX_MATCH = 258;
constexpr int HASH_BITS = 15;
constexpr int MAX_CHAIN = 16;

std::uint32_t hash3(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
  // Multiplies and keeps the top HASH_BITS bits, giving a bucket index in 0 to 32767.
  return (v * 2654435761u) >> (32 - HASH_BITS);
}

void deflate_fixed(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  BitWriter w(out);
  w.bits(1, 1);  // final block
  w.bits(1, 2);  // fixed Huffman codes
  const std::size_t n = data.size();
  // head holds the newest position for each bucket. prev, indexed by position modulo WINDOW, links
  // to the previous position in the same bucket, and −1 means none.
  std::vector<std::int64_t> head(std::size_t(1) << HASH_BITS, -1);
  std::vector<std::int64_t> prev(WINDOW, -1);
  auto insert = [&](std::size_t pos) {
    // hash3 reads three bytes, so the last two positions are never hashed.
    if (pos + 3 > n) return;
    const std::uint32_t h = hash3(&data[pos]);
    prev[pos % WINDOW] = head[h];
    head[h] = std::int64_t(pos);
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t best_len = 0, best_dist = 0;
    if (i + 3 <= n) {
      const std::size_t limit = std::min(MAX_MATCH, n - i);
      std::int64_t cand = head[hash3(&data[i])];
      // At most MAX_CHAIN candidates are tried. The walk stops at one more than 32767 bytes back
      // or at one not before i.
      for (int chain = 0; chain < MAX_CHAIN && cand >= 0; ++chain) {
        const auto c = std::size_t(cand);
        if (i - c > WINDOW - 1 || c >= i) break;
        // A candidate can only beat best_len if it also matches at offset best_len, so others are
        // skipped without a full compare.
        if (data[c + best_len] == data[i + best_len] || best_len == 0) {
          std::size_t len = 0;
          while (len < limit && data[c + len] == data[i + len]) ++len;
          if (len > best_len) {
            best_len = len;
            best_dist = i - c;
            if (len == limit) break;
          }
        }
        const std::int64_t next = prev[c % WINDOW];
        // A prev slot is overwritten once a position WINDOW bytes later reuses it, so a link that
        // does not go backwards ends the chain.
        if (next >= cand) break;  // slot reused by a newer position
        cand = next;
      }
    }
    // Deflate lengths start at 3, so shorter matches go out as literals.
    if (best_len >= 3) {
      fixed_match(w, unsigned(best_len), unsigned(best_dist));
      // Every covered position is hashed so later matches can start inside this one.
      for (std::size_t k = 0; k < best_len; ++k) insert(i + k);
      i += best_len;
    } else {
      fixed_literal(w, data[i]);
      insert(i);
      ++i;
    }
  }
  // Symbol 256 ends the block; flush then writes the last partial byte.
  fixed_literal(w, 256);
  w.flush();
}

std::uint8_t paeth(int a, int b, int c) {
  // The predictor takes whichever of left, above or upper-left is closest to a + b − c, preferring
  // a, then b, on ties.
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return std::uint8_t(a);
  if (pb <= pc) return std::uint8_t(b);
  return std::uint8_t(c);
}

}  // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  const auto& t = crc_table();
  // The inversion on entry and exit lets calls chain: passing one call's result as crc continues
  // the checksum over further bytes.
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = t[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1, b = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // 5552 bytes is the longest run before the sums can overflow 32 bits.
    const std::size_t end = std::min(bytes.size(), i + 5552);
    for (; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() / 2 + 64);
  // 0x7801 is 30721 = 31 × 991, which meets the zlib rule that the two header bytes form a
  // multiple of 31.
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // check bits; no preset dictionary
  deflate_fixed(data, out);
  // The Adler-32 of the uncompressed data follows the deflate data, big-endian.
  put_be32(out, adler32(data));
  return out;
}

void append_png_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data) {
  // The length counts only the data, while the CRC covers the four type bytes and the data.
  put_be32(out, std::uint32_t(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, png_crc32(std::span<const std::uint8_t>(out.data() + type_at, 4 + data.size())));
}

std::vector<std::uint8_t> png_ihdr(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> d;
  put_be32(d, width);
  put_be32(d, height);
  d.push_back(8);  // bit depth
  d.push_back(6);  // RGBA
  d.push_back(0);  // deflate
  d.push_back(0);  // adaptive filtering
  d.push_back(0);  // no interlacing
  return d;
}

std::vector<std::uint8_t> png_filter_rows(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> rgba) {
  // Each output row is one filter byte followed by stride bytes, four per pixel.
  const std::size_t stride = std::size_t(width) * 4;
  std::vector<std::uint8_t> out;
  out.reserve((stride + 1) * height);
  std::vector<std::uint8_t> zero(stride, 0);
  std::array<std::vector<std::uint8_t>, 5> trial;
  for (auto& t : trial) t.resize(stride);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba.data() + y * stride;
    const std::uint8_t* up = y > 0 ? row - stride : zero.data();
    std::size_t best = 0;
    std::uint64_t best_score = ~std::uint64_t(0);
    for (std::size_t f = 0; f < 5; ++f) {
      std::uint64_t score = 0;
      for (std::size_t x = 0; x < stride; ++x) {
        // a is the same channel one pixel left, b is directly above and c is above-left. Outside
        // the image they are 0, and the first row uses the zero row as "above".
        const int a = x >= 4 ? row[x - 4] : 0;
        const int b = up[x];
        const int c = x >= 4 ? up[x - 4] : 0;
        int pred = 0;
        switch (f) {
          case 1: pred = a; break;
          case 2: pred = b; break;
          case 3: pred = (a + b) / 2; break;
          case 4: pred = paeth(a, b, c); break;
          default: break;
        }
        // The residue wraps modulo 256, as the PNG filters define it.
        const auto v = std::uint8_t(row[x] - pred);
        trial[f][x] = v;
        // Bytes are scored as signed values, so residues near 0 or 255 both count as small. The
        // strict < in the comparison keeps the lower filter number on ties.
        score += std::uint64_t(std::abs(int(std::int8_t(v))));
      }
      if (score < best_score) {
        best_score = score;
        best = f;
      }
    }
    // The chosen filter's number precedes its row.
    out.push_back(std::uint8_t(best));
    out.insert(out.end(), trial[best].begin(), trial[best].end());
  }
  return out;
}

}  // namespace miravel::selftest

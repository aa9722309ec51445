// PNG writer checked by decoding its output with stb_image.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "selftest/png_writer.h"
#include "selftest/screenshot.h"

using namespace miravel::selftest;
namespace fs = std::filesystem;

namespace {

// Reads four bytes as a big-endian value, the byte order PNG uses for chunk lengths, CRCs and the
// IHDR sizes; bytes 00 00 01 40 give 320.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// One chunk found in the file: its four-letter type, the offset of its length field, its data
// length, and whether the stored CRC matches one computed here.
struct Chunk {
  std::string type;
  std::size_t at;
  std::uint32_t length;
  bool crc_ok;
};

// Walks chunks after the 8-byte signature; each takes 12 bytes of length, type and CRC plus its
// data. It stops at the first chunk whose length runs past the end, so a cut file yields only the
// whole chunks before the cut.
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> out;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t len = be32(&png[at]);
    if (at + 12 + len > png.size()) break;
    // The CRC follows the data and covers type and data but not the length, hence the span of 4 +
    // len bytes from at + 4.
    const std::uint32_t crc = be32(&png[at + 8 + len]);
    out.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8), at, len,
                   png_crc32(std::span<const std::uint8_t>(&png[at + 4], 4 + len)) == crc});
    at += 12 + len;
  }
  return out;
}

// Builds w by h RGBA pixels, top row first. Kind 0 is a gradient whose blue is a flat 200 in
// alternating bands seven rows tall; other kinds are noise from a generator seeded with 7, so
// equal arguments always give equal pixels.
std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, int kind) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      if (kind == 0) {  // smooth gradient with a flat band: long matches
        // The casts wrap: x = 100 gives 300 mod 256 = 44.
        p[0] = std::uint8_t(x * 3);
        p[1] = std::uint8_t(y * 5);
        p[2] = (y / 7) % 2 ? 200 : std::uint8_t(x ^ y);
        p[3] = 255;
      } else {  // noise: literals only
        for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(rng());
      }
    }
  return px;
}

}  // namespace

TEST(PngWriter, ChecksumsMatchKnownValues) {
  const std::string s = "123456789";
  const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  EXPECT_EQ(png_crc32(b), 0xCBF43926u);
  EXPECT_EQ(adler32(b), 0x091E01DEu);
  EXPECT_EQ(png_crc32(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("IEND"), 4)), 0xAE426082u);
  // Long runs exercise the modulo steps of Adler-32.
  const std::vector<std::uint8_t> ff(100000, 0xFF);
  // Adler-32 by its definition, with a modulo after every byte; 100000 bytes of 0xFF push both
  // sums far past 65521, so an encoder that defers its modulo must still agree.
  std::uint32_t a = 1, bb = 0;
  for (auto v : ff) {
    a = (a + v) % 65521;
    bb = (bb + a) % 65521;
  }
  EXPECT_EQ(adler32(ff), (bb << 16) | a);
}

TEST(PngWriter, DecodesToTheSamePixelsTopRowFirst) {
  struct Case {
    std::uint32_t w, h;
    int kind;
  };
  for (const Case c : {Case{1, 1, 1}, Case{640, 360, 0}, Case{97, 53, 1}, Case{300, 200, 0}}) {
    const auto px = picture(c.w, c.h, c.kind);
    const auto png = encode_png(c.w, c.h, px);
    ASSERT_GE(png.size(), 8u);
    EXPECT_TRUE(std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), png.begin()));
    const auto ch = chunks_of(png);
    ASSERT_GE(ch.size(), 3u);
    EXPECT_EQ(ch.front().type, "IHDR");
    EXPECT_EQ(ch.back().type, "IEND");
    EXPECT_EQ(ch.back().at + 12, png.size());
    for (std::size_t i = 1; i + 1 < ch.size(); ++i) EXPECT_EQ(ch[i].type, "IDAT");
    for (const auto& k : ch) EXPECT_TRUE(k.crc_ok) << k.type;
    // Width sits at 16 (8 signature + 4 length + 4 type), height at 20, then bit depth 8, colour
    // type 6 (RGBA) and zero compression, filter and interlace.
    const std::uint8_t ihdr_tail[5] = {8, 6, 0, 0, 0};
    EXPECT_EQ(be32(&png[16]), c.w);
    EXPECT_EQ(be32(&png[20]), c.h);
    EXPECT_TRUE(std::equal(ihdr_tail, ihdr_tail + 5, &png[24]));

    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes stb_image return RGBA, while n reports the file's own channel
    // count.
    stbi_uc* dec = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(dec, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, int(c.w));
    EXPECT_EQ(h, int(c.h));
    EXPECT_EQ(n, 4);
    EXPECT_TRUE(std::equal(px.begin(), px.end(), dec)) << c.w << "x" << c.h;
    stbi_image_free(dec);
    // Only the larger gradients must shrink below a third of the raw size; noise cannot compress.
    if (c.kind == 0 && c.w >= 300) {
      EXPECT_LT(png.size(), px.size() / 3);  // it does compress
    }
  }
}

TEST(PngWriter, BadSizesStopEarly) {
  const auto px = picture(4, 4, 1);
  EXPECT_TRUE(encode_png(0, 4, px).empty());
  EXPECT_TRUE(encode_png(4, 0, {}).empty());
  // One byte short of w*h*4 leaves the signature and IHDR (13 data bytes + 12) and nothing more.
  const auto cut = encode_png(4, 4, std::span<const std::uint8_t>(px.data(), px.size() - 1));
  ASSERT_EQ(cut.size(), 8u + 25u);  // signature and IHDR only
  EXPECT_EQ(chunks_of(cut).size(), 1u);
}

TEST(ScreenshotFile, WritesFileAndAlwaysSetsFlag) {
  // The process id keeps runs that go on at once apart.
  const fs::path dir = fs::temp_directory_path() / ("miravel_shot_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto px = picture(64, 32, 0);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  write_screenshot_png({(dir / "a.png").string(), flag}, 64, 32, px);
  EXPECT_TRUE(flag->load());
  std::ifstream in(dir / "a.png", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, encode_png(64, 32, px));

  auto flag2 = std::make_shared<std::atomic<bool>>(false);
  // The flag is set even when the folder is missing and the write fails; no folder is created.
  write_screenshot_png({(dir / "missing" / "b.png").string(), flag2}, 64, 32, px);
  EXPECT_TRUE(flag2->load());
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // The files read back show logs go beside the screenshot under its name plus the suffix, and a
  // second write replaces the text rather than adding to it.
  write_program_log((dir / "s.png").string(), TUNNEL_PROGRAM_LOG_SUFFIX, "錯誤 0:1");
  write_program_log((dir / "s.png").string(), COSMOS_PROGRAM_LOG_SUFFIX, "x");
  write_program_log((dir / "s.png").string(), COSMOS_PROGRAM_LOG_SUFFIX, "y");
  std::ifstream l1(dir / "s.png.log", std::ios::binary), l2(dir / "s.png.cosmos.log", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(l1)), {}), "錯誤 0:1");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(l2)), {}), "y");
  fs::remove_all(dir);
}

// Only the eighth step asks for a capture; once true is passed each step answers Close, and those
// steps leave the frame counter at 12.
TEST(ScreenshotFrames, CaptureOnceOnEighthFrameThenCloseWhenWritten) {
  ScreenshotFrameState s;
  std::vector<ScreenshotAction> got;
  for (int f = 1; f <= 12; ++f) got.push_back(screenshot_frame_step(s, false));
  for (int f = 0; f < 12; ++f)
    EXPECT_EQ(got[f], f == 7 ? ScreenshotAction::Capture : ScreenshotAction::None) << "frame " << f + 1;
  EXPECT_EQ(screenshot_frame_step(s, true), ScreenshotAction::Close);
  EXPECT_EQ(screenshot_frame_step(s, true), ScreenshotAction::Close);
  EXPECT_EQ(s.frame_counter, 12u);
}

// Decoding exit pictures: formats by extension, the shrink, opacity, the size
// and memory limits, files that are not regular, and the loader's slot.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "exitview/capped_alloc.h"
#include "exitview/exit_loader.h"
#include "support/picture_bytes.h"

namespace miravel {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

const gui::RgbaImage& image_of(const ExitPictureResult& r) {
  if (const auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << "load failed: " << *e;
  static const gui::RgbaImage none;
  const auto* img = std::get_if<gui::RgbaImage>(&r);
  return img ? *img : none;
}

std::string error_of(const ExitPictureResult& r) {
  const auto* e = std::get_if<std::string>(&r);
  return e ? *e : std::string("(a picture)");
}

std::array<int, 4> pixel(const gui::RgbaImage& img, int x, int y) {
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/miravel-exitpic-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ExitPictureShrink, SizesFollowTheLongerSide) {
  struct Case {
    int w, h, want_w, want_h;
  };
  for (const Case& c :
       {Case{5120, 1000, 2560, 500}, Case{3000, 3000, 2560, 2560}, Case{2560, 10, 2560, 10}, Case{100000, 1, 2560, 1},
        Case{1, 100000, 1, 2560}, Case{2561, 2561, 2560, 2560}, Case{640, 480, 640, 480}}) {
    EXPECT_EQ(exit_picture_shrunk_size(c.w, c.h), (PixelDims{c.want_w, c.want_h})) << c.w << "x" << c.h;
  }
}

TEST(ExitPictureDecode, EveryFormatByItsExtensionOpaque) {
  // Colours as stored, alpha forced to 255 whatever the file says.
  const std::vector<std::uint8_t> rgba = testing::solid(8, 6, 4, {200, 40, 90, 0});
  struct Case {
    const char* ext;
    Bytes bytes;
    int tolerance;
  };
  const Case cases[] = {
      {"png", testing::png_bytes(8, 6, 4, rgba), 0},
      {"PNG", testing::png_bytes(8, 6, 3, testing::solid(8, 6, 3, {200, 40, 90})), 0},
      {"bmp", testing::bmp_bytes(8, 6, 3, testing::solid(8, 6, 3, {200, 40, 90})), 0},
      // (the WebP encoder drops the colour of fully transparent pixels)
      {"webp", testing::webp_lossless_bytes(8, 6, testing::solid(8, 6, 4, {200, 40, 90, 10})), 0},
      {"jpg", testing::jpeg_bytes(8, 6, 3, testing::solid(8, 6, 3, {200, 40, 90})), 4},
      {"JPEG", testing::jpeg_bytes(8, 6, 3, testing::solid(8, 6, 3, {200, 40, 90})), 4},
      {"jfif", testing::jpeg_bytes(8, 6, 3, testing::solid(8, 6, 3, {200, 40, 90})), 4},
  };
  for (const Case& c : cases) {
    const ExitPictureResult r = decode_exit_picture_bytes(c.bytes, c.ext);
    const gui::RgbaImage& img = image_of(r);
    ASSERT_EQ(img.width, 8) << c.ext;
    ASSERT_EQ(img.height, 6) << c.ext;
    ASSERT_EQ(img.pixels.size(), 8u * 6u * 4u);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const auto p = pixel(img, x, y);
        EXPECT_NEAR(p[0], 200, c.tolerance) << c.ext;
        EXPECT_NEAR(p[1], 40, c.tolerance) << c.ext;
        EXPECT_NEAR(p[2], 90, c.tolerance) << c.ext;
        EXPECT_EQ(p[3], 255) << c.ext;
      }
  }
}

TEST(ExitPictureDecode, SixteenBitPngKeepsItsColours) {
  std::vector<std::uint16_t> rgb;
  for (int i = 0; i < 4 * 2; ++i) rgb.insert(rgb.end(), {0xFFFF, 0x8000, 0x0101});
  const ExitPictureResult r = decode_exit_picture_bytes(testing::png16_bytes(4, 2, rgb), "png");
  const gui::RgbaImage& img = image_of(r);
  ASSERT_EQ(img.width, 4);
  EXPECT_EQ(pixel(img, 3, 1), (std::array<int, 4>{255, 128, 1, 255}));
}

TEST(ExitPictureDecode, WrongOrMissingExtensionFails) {
  const Bytes png = testing::png_bytes(4, 4, 3, testing::solid(4, 4, 3, {1, 2, 3}));
  // The extension alone picks the decoder: a PNG named .jpg meets the JPEG decoder.
  EXPECT_EQ(error_of(decode_exit_picture_bytes(png, "jpg")), "Corrupt JPEG");
  EXPECT_EQ(error_of(decode_exit_picture_bytes(png, "bmp")), "Corrupt BMP");
  EXPECT_EQ(error_of(decode_exit_picture_bytes(png, "webp")), "BITSTREAM_ERROR");
  for (const char* ext : {"", "tiff", "gif", "png.bak"})
    EXPECT_EQ(error_of(decode_exit_picture_bytes(png, ext)), UNSUPPORTED_PICTURE_TEXT) << ext;
  // Truncated and empty files give the decoder's text, never a picture.
  const Bytes half(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  EXPECT_TRUE(std::holds_alternative<std::string>(decode_exit_picture_bytes(half, "png")));
  EXPECT_TRUE(std::holds_alternative<std::string>(decode_exit_picture_bytes({}, "png")));
  EXPECT_TRUE(std::holds_alternative<std::string>(decode_exit_picture_bytes({}, "webp")));
}

TEST(ExitPictureDecode, HeaderSizeLimitsComeBeforeDecoding) {
  // 12000 × 12000 × 4 is 576 MB, above the 512 MiB the header may promise.
  EXPECT_EQ(error_of(decode_exit_picture_bytes(testing::png_header_only(12000, 12000, 8, 2), "png")),
            "Image too large to decode");
  // At 16 bits per channel the same rule counts twice the bytes.
  EXPECT_EQ(error_of(decode_exit_picture_bytes(testing::png_header_only(9000, 9000, 16, 2), "png")),
            "Image too large to decode");
  // An 8-bit header of that size passes the limit (and then fails for lack of data).
  EXPECT_NE(error_of(decode_exit_picture_bytes(testing::png_header_only(9000, 9000, 8, 2), "png")),
            "Image too large to decode");
  EXPECT_NE(error_of(decode_exit_picture_bytes(testing::png_header_only(0, 10, 8, 2), "png")), "(a picture)");
}

TEST(ExitPictureDecode, JpegHuffmanTablesThatOverflowAreRefused) {
  // A DHT segment whose 16 counts add up to 257 codes (at most 256 fit), first
  // alone, then after other segments, stray bytes and a scan's data.
  Bytes dht = {0xFF, 0xC4, 0x01, 0x14, 0x00, 0xFF, 0x02};
  dht.resize(dht.size() + 14, 0);
  dht.resize(dht.size() + 257, 1);
  Bytes alone = {0xFF, 0xD8};
  alone.insert(alone.end(), dht.begin(), dht.end());
  EXPECT_EQ(error_of(decode_exit_picture_bytes(alone, "jpg")), "Corrupt JPEG");
  Bytes later = testing::jpeg_bytes(16, 16, 3, testing::solid(16, 16, 3, {1, 2, 3}));
  later.resize(later.size() - 2);  // the end-of-image marker comes after the bad table
  later.insert(later.end(), {0x12, 0x34});
  later.insert(later.end(), dht.begin(), dht.end());
  later.insert(later.end(), {0xFF, 0xD9});
  EXPECT_EQ(error_of(decode_exit_picture_bytes(later, "jpg")), "Corrupt JPEG");
  // Data after the end-of-image marker is not looked at.
  Bytes appended = testing::jpeg_bytes(16, 16, 3, testing::solid(16, 16, 3, {1, 2, 3}));
  appended.insert(appended.end(), dht.begin(), dht.end());
  EXPECT_TRUE(std::holds_alternative<gui::RgbaImage>(decode_exit_picture_bytes(appended, "jpg")));
}

TEST(ExitPictureDecode, DecoderMemoryIsCappedPerThread) {
  // A progressive JPEG header of 16000 × 8000 passes the size rule, but its
  // coefficient buffers would need more than 1 GB: the capped allocator says no.
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x1F, 0x40, 0x3E, 0x80,
                0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00};
  EXPECT_EQ(error_of(decode_exit_picture_bytes(jpeg, "jpg")), "Out of memory");
  EXPECT_EQ(exitview::capped_bytes_in_use(), 0u);

  void* a = exitview::capped_malloc(300u << 20);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(exitview::capped_malloc(300u << 20), nullptr);
  std::thread([] {  // another thread has its own allowance
    void* b = exitview::capped_malloc(300u << 20);
    EXPECT_NE(b, nullptr);
    exitview::capped_free(b);
  })
      .join();
  void* grown = exitview::capped_realloc(a, 400u << 20);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(exitview::capped_bytes_in_use(), 400u << 20);
  exitview::capped_free(grown);
  EXPECT_EQ(exitview::capped_bytes_in_use(), 0u);
}

TEST(ExitPictureDecode, LargePicturesShrinkWithATriangleFilter) {
  // 5120 × 1000, left half black, right half white: 2560 × 500 with a soft
  // edge of a few pixels in the middle, and flat colour elsewhere.
  std::vector<std::uint8_t> px(5120u * 1000u * 3u, 0);
  for (std::size_t y = 0; y < 1000; ++y)
    for (std::size_t x = 2560; x < 5120; ++x)
      for (std::size_t c = 0; c < 3; ++c) px[(y * 5120 + x) * 3 + c] = 255;
  const ExitPictureResult r = decode_exit_picture_bytes(testing::png_bytes(5120, 1000, 3, px), "png");
  const gui::RgbaImage& img = image_of(r);
  ASSERT_EQ(img.width, 2560);
  ASSERT_EQ(img.height, 500);
  EXPECT_EQ(pixel(img, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 1278, 250), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 1281, 499), (std::array<int, 4>{255, 255, 255, 255}));
  const int edge_left = pixel(img, 1279, 250)[0], edge_right = pixel(img, 1280, 250)[0];
  EXPECT_GT(edge_left, 0);
  EXPECT_LT(edge_left, 128);
  EXPECT_GT(edge_right, 128);
  EXPECT_LT(edge_right, 255);
}

TEST(ExitPictureFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  const Bytes png = testing::png_bytes(3, 2, 3, testing::solid(3, 2, 3, {9, 8, 7}));
  ASSERT_TRUE(testing::write_file(dir / "ok.png", png));
  EXPECT_EQ(image_of(load_exit_picture(dir / "ok.png")).width, 3);
  EXPECT_EQ(error_of(load_exit_picture(dir / "missing.png")), "No such file or directory");
  fs::create_directory(dir / "folder.jpg");
  EXPECT_EQ(error_of(load_exit_picture(dir / "folder.jpg")), "Is a directory");
  // A FIFO must not block the loader waiting for a writer.
  ASSERT_EQ(mkfifo((dir / "x.jpg").c_str(), 0600), 0);
  EXPECT_EQ(error_of(load_exit_picture(dir / "x.jpg")), "Invalid argument");
  EXPECT_EQ(error_of(load_exit_picture("/dev/zero")), "Invalid argument");
  // The format comes from the file's own name, not from the folders above it.
  fs::create_directory(dir / "pics.png");
  ASSERT_TRUE(testing::write_file(dir / "pics.png" / "noext", png));
  EXPECT_EQ(error_of(load_exit_picture(dir / "pics.png" / "noext")), UNSUPPORTED_PICTURE_TEXT);
}

TEST(ExitPictureFile, AnOrphanedLoadStopsBeforeItsShrinkAndFillsNothing) {
  TempDir dir;
  ASSERT_TRUE(testing::write_file(dir / "p.png", testing::png_bytes(3, 2, 3, testing::solid(3, 2, 3, {9, 8, 7}))));
  // Asked once before decoding and once after: a "no" after the decode ends the load.
  int asked = 0;
  const auto r = load_exit_picture_while(dir / "p.png", [&asked] { return ++asked < 2; });
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(asked, 2);

  // The slot of a load nobody else holds stays empty; a held one is filled once.
  ExitPictureSlot orphan = make_exit_picture_slot();
  run_exit_picture_load(dir / "p.png", orphan);
  EXPECT_FALSE(take_exit_picture_result(orphan).has_value());
  ExitPictureSlot held = make_exit_picture_slot();
  ExitPictureSlot app_copy = held;
  run_exit_picture_load(dir / "p.png", held);
  std::optional<ExitPictureResult> got = take_exit_picture_result(app_copy);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(image_of(*got).height, 2);
  EXPECT_FALSE(take_exit_picture_result(app_copy).has_value());
}

TEST(ExitPictureFile, AtMostTwoDecodesRunAtOnce) {
  TempDir dir;
  ASSERT_TRUE(testing::write_file(dir / "p.png", testing::png_bytes(3, 2, 3, testing::solid(3, 2, 3, {9, 8, 7}))));
  // Waits (up to 20 s, for a busy machine) until `done` says so.
  auto wait_until = [](const auto& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  // Two loads hold their turns: after decoding they wait for the test.
  std::atomic<bool> release{false};
  std::atomic<int> holding{0};
  auto holder = [&] {
    int calls = 0;
    return load_exit_picture_while(dir / "p.png", [&] {
      if (++calls == 2) {
        ++holding;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    });
  };
  std::atomic<int> holders_decoded{0};
  auto a = std::async(std::launch::async, [&] {
    auto r = holder();
    ++holders_decoded;
    return r;
  });
  auto b = std::async(std::launch::async, [&] {
    auto r = holder();
    ++holders_decoded;
    return r;
  });
  ASSERT_TRUE(wait_until([&] { return holding.load() == 2; }));
  // A third load waits for a turn, asking again and again whether to go on.
  std::atomic<int> third_calls{0};
  auto c = std::async(std::launch::async, [&] {
    return load_exit_picture_while(dir / "p.png", [&] {
      ++third_calls;
      return true;
    });
  });
  ASSERT_TRUE(wait_until([&] { return third_calls.load() >= 3; }));
  EXPECT_EQ(c.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release = true;
  ASSERT_EQ(c.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(c.get().has_value());
  EXPECT_TRUE(a.get().has_value());
  EXPECT_TRUE(b.get().has_value());
  EXPECT_EQ(holders_decoded.load(), 2);
}

}  // namespace
}  // namespace miravel

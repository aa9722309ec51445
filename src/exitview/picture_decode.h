#pragma once
// The decoders behind load_exit_picture. Each reads one format only (the
// caller chose it from the file's extension), checks the picture's size from
// its header before decoding, and returns RGB pixels at the picture's own
// depth (8 or 16 bits per channel), or the decoder's error text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "exitview/picture_source.h"

namespace miravel::exitview {

enum class PictureFormat : std::uint8_t { jpeg, png, bmp, webp };

// Pixels held by whichever allocator produced them.
struct PixelBlock {
  void* data = nullptr;
  void (*release)(void*) = nullptr;
  PixelBlock() = default;
  PixelBlock(void* d, void (*r)(void*)) : data(d), release(r) {}
  PixelBlock(PixelBlock&& o) noexcept : data(o.data), release(o.release) { o.data = nullptr; }
  PixelBlock& operator=(PixelBlock&& o) noexcept {
    if (this != &o) {
      reset();
      data = o.data;
      release = o.release;
      o.data = nullptr;
    }
    return *this;
  }
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  ~PixelBlock() { reset(); }
  void reset() {
    if (data && release) release(data);
    data = nullptr;
  }
};

// Three channels (red, green, blue) per pixel, rows top to bottom, packed.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  int bits = 8;  // 8 or 16 per channel
  PixelBlock pixels;
};

using DecodeResult = std::variant<DecodedPicture, std::string>;

// Largest picture the decoders accept: width × height × 4 bytes (× 2 at 16
// bits per channel) at most this much.
inline constexpr std::uint64_t EXIT_PICTURE_MAX_BYTES = std::uint64_t{512} << 20;

// True when a header's size may be decoded.
bool picture_size_allowed(std::uint64_t width, std::uint64_t height, bool sixteen_bits);

// The error text for a header that fails picture_size_allowed.
std::string picture_size_refused_text();

// JPEG, PNG and BMP through our own stb_image unit (allocations capped per
// thread); WebP through libwebp.
DecodeResult decode_with_stb(PictureFormat format, PictureSource& source);
DecodeResult decode_webp(PictureSource& source);

// Resamples RGB pixels (bits 8 or 16) to out_w × out_h with a triangle filter.
// Returns an empty block when the work memory is refused.
PixelBlock shrink_rgb(const DecodedPicture& in, int out_w, int out_h);

}  // namespace miravel::exitview

// WebP through libwebp's incremental decoder, fed in 8 KiB pieces, writing into
// a buffer of ours that is sized from the checked header.
#include <webp/decode.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "exitview/picture_decode.h"

namespace miravel::exitview {
namespace {

// libwebp's status names, as its own tools print them.
std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return "OK";
    case VP8_STATUS_OUT_OF_MEMORY: return "OUT_OF_MEMORY";
    case VP8_STATUS_INVALID_PARAM: return "INVALID_PARAM";
    case VP8_STATUS_BITSTREAM_ERROR: return "BITSTREAM_ERROR";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "UNSUPPORTED_FEATURE";
    case VP8_STATUS_SUSPENDED: return "SUSPENDED";
    case VP8_STATUS_USER_ABORT: return "USER_ABORT";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "NOT_ENOUGH_DATA";
  }
  return "BITSTREAM_ERROR";
}

struct IncrementalDecoder {
  WebPIDecoder* d = nullptr;
  ~IncrementalDecoder() {
    if (d) WebPIDelete(d);
  }
};

// The RIFF header and the chunks that give the size lie within the first few
// hundred bytes; a file whose features are not known after this much is broken.
constexpr std::size_t HEADER_LIMIT = 64 * 1024;

}  // namespace

DecodeResult decode_webp(PictureSource& source) {
  // The header first: read until libwebp can tell the picture's features.
  std::vector<std::uint8_t> head;
  WebPBitstreamFeatures features;
  VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
  std::uint8_t piece[PICTURE_READ_BUFFER];
  while (status == VP8_STATUS_NOT_ENOUGH_DATA && head.size() < HEADER_LIMIT) {
    const std::size_t n = source.read(piece, sizeof piece);
    if (n == 0) break;
    head.insert(head.end(), piece, piece + n);
    status = WebPGetFeatures(head.data(), head.size(), &features);
  }
  if (source.read_error() != 0) return std::strerror(source.read_error());
  if (status != VP8_STATUS_OK) return status_text(status);
  // Animations are not shown; libwebp's still-picture decoder refuses them too.
  if (features.has_animation) return status_text(VP8_STATUS_UNSUPPORTED_FEATURE);
  if (features.width <= 0 || features.height <= 0 ||
      !picture_size_allowed(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height),
                            false))
    return picture_size_refused_text();

  const std::size_t stride = static_cast<std::size_t>(features.width) * 3;
  const std::size_t size = stride * static_cast<std::size_t>(features.height);
  auto* pixels = static_cast<std::uint8_t*>(std::malloc(size));
  if (!pixels) throw std::bad_alloc();
  DecodedPicture out;
  out.pixels = PixelBlock(pixels, &std::free);
  out.width = features.width;
  out.height = features.height;
  out.bits = 8;

  IncrementalDecoder dec;
  dec.d = WebPINewRGB(MODE_RGB, pixels, size, static_cast<int>(stride));
  if (!dec.d) return status_text(VP8_STATUS_OUT_OF_MEMORY);
  status = WebPIAppend(dec.d, head.data(), head.size());
  while (status == VP8_STATUS_SUSPENDED) {
    const std::size_t n = source.read(piece, sizeof piece);
    if (n == 0) break;
    status = WebPIAppend(dec.d, piece, n);
  }
  if (source.read_error() != 0) return std::strerror(source.read_error());
  if (status == VP8_STATUS_SUSPENDED) return status_text(VP8_STATUS_NOT_ENOUGH_DATA);
  if (status != VP8_STATUS_OK) return status_text(status);
  // The picture decoded must be the one the header announced.
  int w = 0, h = 0;
  if (!WebPIDecGetRGB(dec.d, nullptr, &w, &h, nullptr) || w != features.width || h != features.height)
    return status_text(VP8_STATUS_BITSTREAM_ERROR);
  return out;
}

}  // namespace miravel::exitview

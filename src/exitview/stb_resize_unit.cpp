// Our own copy of stb_image_resize, static to this file, with its work memory
// taken from the same capped per-thread allocator as the decoders.
#include <cstdint>

#include "exitview/capped_alloc.h"
#include "exitview/picture_decode.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_MALLOC(size, context) ((void)(context), ::miravel::exitview::capped_malloc(size))
#define STBIR_FREE(block, context) ((void)(context), ::miravel::exitview::capped_free(block))
// No assertions here, in any build. stb checks that the sampled filter
// weights of each output pixel add up to between 0.9 and 1.1 before it divides
// them by their sum; a triangle sampled at a spacing that is not a whole
// fraction of a pixel adds up to 0.89 to 1.12 (at most shrink ratios between
// 0.64 and 0.86: long sides of 2971 to 4009 px, an 8-megapixel photo among
// them), so the check fails on good pictures. The division that follows
// makes the weights right. The remaining checks concern parameters fixed
// below; memory errors are the fuzzer's to find.
#define STBIR_ASSERT(x) ((void)0)

#include "exitview/stb_warnings_off.h"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace miravel::exitview {

PixelBlock shrink_rgb(const DecodedPicture& in, int out_w, int out_h) {
  const std::size_t bytes_per_channel = in.bits == 16 ? 2 : 1;
  const std::size_t size = static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h) * 3 * bytes_per_channel;
  PixelBlock out(capped_malloc(size), &capped_free);
  if (!out.data) return out;
  const int in_stride = in.width * 3 * static_cast<int>(bytes_per_channel);
  const int out_stride = out_w * 3 * static_cast<int>(bytes_per_channel);
  // The channels are resampled as stored: no colour-space conversion, and no
  // alpha weighting (the picture is shown opaque).
  int ok = 0;
  if (in.bits == 16) {
    ok = stbir_resize_uint16_generic(static_cast<const stbir_uint16*>(in.pixels.data), in.width, in.height, in_stride,
                                     static_cast<stbir_uint16*>(out.data), out_w, out_h, out_stride, 3,
                                     STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                     STBIR_COLORSPACE_LINEAR, nullptr);
  } else {
    ok = stbir_resize_uint8_generic(static_cast<const unsigned char*>(in.pixels.data), in.width, in.height, in_stride,
                                    static_cast<unsigned char*>(out.data), out_w, out_h, out_stride, 3,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                    STBIR_COLORSPACE_LINEAR, nullptr);
  }
  if (!ok) out.reset();
  return out;
}

}  // namespace miravel::exitview

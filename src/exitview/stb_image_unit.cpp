// Our own copy of stb_image: JPEG, PNG and BMP only, every function static to
// this file, reading through PictureSource and allocating through the capped
// per-thread allocator. The stbi_* symbols of the shared libstb (which the GUI
// libraries bring along) decode every format without any memory limit; nothing
// in the program calls them.
#include <cerrno>
#include <cstring>

#include "exitview/capped_alloc.h"
#include "exitview/picture_decode.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_MALLOC(size) ::miravel::exitview::capped_malloc(size)
#define STBI_REALLOC_SIZED(block, old_size, new_size) ::miravel::exitview::capped_realloc(block, new_size)
#define STBI_FREE(block) ::miravel::exitview::capped_free(block)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace miravel::exitview {
namespace {

int read_cb(void* user, char* data, int size) {
  if (size <= 0) return 0;
  auto* src = static_cast<PictureSource*>(user);
  return static_cast<int>(src->read(reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(size)));
}

void skip_cb(void* user, int n) {
  if (n > 0) static_cast<PictureSource*>(user)->skip(static_cast<std::size_t>(n));
}

int eof_cb(void* user) { return static_cast<PictureSource*>(user)->at_end() ? 1 : 0; }

stbi_io_callbacks g_callbacks{read_cb, skip_cb, eof_cb};

std::string failure_text(const PictureSource& source) {
  if (source.read_error() != 0) return std::strerror(source.read_error());
  const char* reason = stbi__g_failure_reason;
  return reason ? reason : "Image not of any known type, or corrupt";
}

int header_info(PictureFormat format, stbi__context* s, int* w, int* h) {
  int comp = 0;
  switch (format) {
    case PictureFormat::jpeg: return stbi__jpeg_info(s, w, h, &comp);
    case PictureFormat::png: return stbi__png_info(s, w, h, &comp);
    case PictureFormat::bmp: return stbi__bmp_info(s, w, h, &comp);
    case PictureFormat::webp: break;
  }
  return 0;
}

void* load_pixels(PictureFormat format, stbi__context* s, int* w, int* h, stbi__result_info* ri) {
  int comp = 0;
  switch (format) {
    case PictureFormat::jpeg: return stbi__jpeg_load(s, w, h, &comp, 3, ri);
    case PictureFormat::png: return stbi__png_load(s, w, h, &comp, 3, ri);
    case PictureFormat::bmp: return stbi__bmp_load(s, w, h, &comp, 3, ri);
    case PictureFormat::webp: break;
  }
  return nullptr;
}

bool next_byte(PictureSource& src, std::uint8_t& b) { return src.read(&b, 1) == 1; }

// stb_image 2.27 fills a Huffman table's size list from the counts of a DHT
// segment before checking them: counts adding up to more than 256 write past
// the table into the rest of the decoder's state. This walks the JPEG's
// segments as stb does (skipping entropy-coded data and stray bytes up to the
// next marker, stopping at the end-of-image marker) and refuses such a table
// before stb sees the file. Anything else odd is left for stb to report.
bool jpeg_huffman_tables_fit(PictureSource& src) {
  // Start of image, after any fill bytes (stb accepts FF FF ... FF D8).
  std::uint8_t a = 0, b = 0;
  if (!next_byte(src, a) || a != 0xFF) return true;
  do {
    if (!next_byte(src, b)) return true;
  } while (b == 0xFF);
  if (b != 0xD8) return true;
  for (;;) {
    // The next marker: 0xFF, any fill 0xFF, then a byte that is not a stuffed
    // 0x00, a restart marker or another start-of-image.
    std::uint8_t m = 0;
    do {
      if (!src.find_byte(0xFF)) return true;
      do {
        if (!next_byte(src, m)) return true;
      } while (m == 0xFF);
    } while (m == 0x00 || m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7));
    if (m == 0xD9) return true;
    if (!next_byte(src, a) || !next_byte(src, b)) return true;
    int left = (a << 8 | b) - 2;
    if (left < 0) continue;
    if (m != 0xC4) {
      src.skip(static_cast<std::size_t>(left));
      continue;
    }
    while (left > 0) {
      // Past the end stb reads zeros, so a cut-off table counts as read.
      std::uint8_t head[17] = {};
      if (src.read(head, sizeof head) == 0) return true;
      int n = 0;
      for (int i = 1; i < 17; ++i) n += head[i];
      if (n > 256) return false;
      src.skip(static_cast<std::size_t>(n));
      left -= 17 + n;
    }
  }
}

}  // namespace

DecodeResult decode_with_stb(PictureFormat format, PictureSource& source) {
  stbi__g_failure_reason = nullptr;
  stbi__context s;

  if (format == PictureFormat::jpeg) {
    if (!jpeg_huffman_tables_fit(source)) return std::string("Corrupt JPEG");
    if (!source.rewind()) return std::strerror(errno);
  }

  // The header first: the size decides whether decoding may start at all.
  stbi__start_callbacks(&s, &g_callbacks, &source);
  int w = 0, h = 0;
  if (!header_info(format, &s, &w, &h)) return failure_text(source);
  bool sixteen = false;
  if (format == PictureFormat::png) {
    if (!source.rewind()) return std::strerror(errno);
    stbi__start_callbacks(&s, &g_callbacks, &source);
    sixteen = stbi__png_is16(&s) != 0;
  }
  if (w <= 0 || h <= 0 || !picture_size_allowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), sixteen))
    return picture_size_refused_text();

  if (!source.rewind()) return std::strerror(errno);
  stbi__start_callbacks(&s, &g_callbacks, &source);
  stbi__result_info ri;
  std::memset(&ri, 0, sizeof ri);
  ri.bits_per_channel = 8;
  ri.channel_order = STBI_ORDER_RGB;
  int lw = 0, lh = 0;
  void* pixels = load_pixels(format, &s, &lw, &lh, &ri);
  if (!pixels) return failure_text(source);
  DecodedPicture out;
  out.pixels = PixelBlock(pixels, &capped_free);
  // The full decode must agree with the header that was checked.
  if (lw != w || lh != h || (ri.bits_per_channel != 8 && ri.bits_per_channel != 16))
    return std::string("Image not of any known type, or corrupt");
  out.width = lw;
  out.height = lh;
  out.bits = ri.bits_per_channel;
  return out;
}

}  // namespace miravel::exitview

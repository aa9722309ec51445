// libFuzzer target: the exit-picture decoders over arbitrary bytes, with the
// format named by MIRAVEL_FUZZ_EXT (jpg, png, bmp or webp; default png).
// Built and run by bench/fuzz-exit-picture.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "exitview/exit_loader.h"

namespace {

const std::string& extension() {
  static const std::string ext = [] {
    const char* e = std::getenv("MIRAVEL_FUZZ_EXT");
    return std::string(e && *e ? e : "png");
  }();
  return ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const miravel::ExitPictureResult r =
      miravel::decode_exit_picture_bytes(std::span<const std::uint8_t>(data, size), extension());
  if (const auto* img = std::get_if<miravel::gui::RgbaImage>(&r)) {
    // Every picture that comes back is within the limits and opaque.
    if (img->width < 1 || img->height < 1 || img->width > miravel::EXIT_PICTURE_MAX_SIDE ||
        img->height > miravel::EXIT_PICTURE_MAX_SIDE ||
        img->pixels.size() != static_cast<std::size_t>(img->width) * static_cast<std::size_t>(img->height) * 4)
      std::abort();
    for (std::size_t i = 3; i < img->pixels.size(); i += 4)
      if (img->pixels[i] != 255) std::abort();
  }
  return 0;
}

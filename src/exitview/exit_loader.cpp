/*
 * Reads an exit picture from a file or from memory and turns it into an opaque RGBA image no
 * larger than EXIT_PICTURE_MAX_SIDE per side. load_exit_picture_while opens and checks the file.
 * decode_source then waits for one of two decoder turns, decodes, shrinks and converts, asking
 * keep_going before and after decoding so that a load nobody waits for stops early.
 * run_exit_picture_load runs this on a loader thread, using the slot's use count as keep_going. It
 * leaves the result in the slot for take_exit_picture_result to collect under the slot's mutex.
 */
#include "exitview/exit_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <semaphore>

#include "exitview/exit_files.h"
#include "exitview/picture_decode.h"

namespace miravel {

using exitview::DecodedPicture;
using exitview::DecodeResult;
using exitview::PictureFormat;
using exitview::PictureSource;

namespace exitview {

bool picture_size_allowed(std::uint64_t width, std::uint64_t height, bool sixteen_bits) {
  // A zero side is refused, and 16-bit samples double the bytes per pixel: 1000 × 1000 at 16 bits
  // is 8,000,000 bytes.
  if (width == 0 || height == 0) return false;
  // Both factors come from 32-bit header fields, so the product fits in 64 bits.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu) return false;
  const std::uint64_t bytes = width * height * 4u * (sixteen_bits ? 2u : 1u);
  return bytes <= EXIT_PICTURE_MAX_BYTES;
}

std::string picture_size_refused_text() { return "Image too large to decode"; }

}  // namespace exitview

namespace {

// Two decodes at a time: each may hold up to 512 MiB of decoder memory.
std::counting_semaphore<2> g_decoder_turns(2);

class DecoderTurn {
 public:
  // Waits for a turn, asking keep_going between waits; false when it said no.
  bool wait(const std::function<bool()>& keep_going) {
    // keep_going is asked before each try, so a cancelled load gives up within about 50 ms; with
    // no function, it waits as long as needed.
    for (;;) {
      if (keep_going && !keep_going()) return false;
      if (g_decoder_turns.try_acquire_for(std::chrono::milliseconds(50))) {
        held_ = true;
        return true;
      }
    }
  }
  // Only a turn that was acquired is given back.
  ~DecoderTurn() {
    if (held_) g_decoder_turns.release();
  }

 private:
  bool held_ = false;
};

// (v + 128) / 257 rounds to the nearest 8-bit value: 257 gives 1, 128 gives 0, 129 gives 1 and
// 65535 gives 255.
std::uint8_t to_8_bits(std::uint16_t v) { return static_cast<std::uint8_t>((static_cast<unsigned>(v) + 128u) / 257u); }

// RGB at 8 or 16 bits per channel to opaque RGBA bytes.
gui::RgbaImage to_rgba(int width, int height, int bits, const void* rgb) {
  gui::RgbaImage img;
  img.width = width;
  img.height = height;
  // The input is packed RGB with three samples per pixel; alpha is set opaque.
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  img.pixels.resize(n * 4);
  std::uint8_t* out = img.pixels.data();
  if (bits == 16) {
    const auto* in = static_cast<const std::uint16_t*>(rgb);
    for (std::size_t i = 0; i < n; ++i, in += 3, out += 4) {
      out[0] = to_8_bits(in[0]);
      out[1] = to_8_bits(in[1]);
      out[2] = to_8_bits(in[2]);
      out[3] = 255;
    }
  } else {
    const auto* in = static_cast<const std::uint8_t*>(rgb);
    for (std::size_t i = 0; i < n; ++i, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
  return img;
}

std::optional<ExitPictureResult> decode_source(PictureSource& source, std::optional<PictureFormat> format,
                                               const std::function<bool()>& keep_going) {
  if (!format) return ExitPictureResult(std::string(UNSUPPORTED_PICTURE_TEXT));
  try {
    // The turn lives until the function returns, so the shrink and the RGBA copy also count
    // against the two-decode limit. An exception still releases the turn.
    DecoderTurn turn;
    if (!turn.wait(keep_going)) return std::nullopt;
    DecodeResult decoded =
        *format == PictureFormat::webp ? exitview::decode_webp(source) : exitview::decode_with_stb(*format, source);
    if (auto* error = std::get_if<std::string>(&decoded)) return ExitPictureResult(std::move(*error));
    DecodedPicture& pic = std::get<DecodedPicture>(decoded);
    // A load nobody waits for any more ends here, before the costly shrink.
    if (keep_going && !keep_going()) return std::nullopt;
    const PixelDims target = exit_picture_shrunk_size(pic.width, pic.height);
    if (target.width != pic.width || target.height != pic.height) {
      // A null block means the shrink could not get memory.
      exitview::PixelBlock small = exitview::shrink_rgb(pic, target.width, target.height);
      if (!small.data) return ExitPictureResult(std::string(std::strerror(ENOMEM)));
      pic.pixels.reset();  // the full-size pixels go before the RGBA copy is made
      return ExitPictureResult(to_rgba(target.width, target.height, pic.bits, small.data));
    }
    return ExitPictureResult(to_rgba(pic.width, pic.height, pic.bits, pic.pixels.data));
  } catch (const std::bad_alloc&) {
    return ExitPictureResult(std::string(std::strerror(ENOMEM)));
  }
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

PixelDims exit_picture_shrunk_size(int width, int height) {
  // r is the smaller ratio, so the longer side lands on EXIT_PICTURE_MAX_SIDE (M) and the aspect
  // ratio holds. For example, 2M × 3 gives r = 0.5 and M × 2, since 1.5 rounds up. A very thin 10M
  // × 1 picture still keeps a 1-pixel side.
  if (width <= EXIT_PICTURE_MAX_SIDE && height <= EXIT_PICTURE_MAX_SIDE) return {width, height};
  const double r =
      std::min(static_cast<double>(EXIT_PICTURE_MAX_SIDE) / width, static_cast<double>(EXIT_PICTURE_MAX_SIDE) / height);
  const auto side = [r](int v) { return std::max(1, static_cast<int>(std::lround(v * r))); };
  return {side(width), side(height)};
}

std::optional<ExitPictureResult> load_exit_picture_while(const std::filesystem::path& path,
                                                         const std::function<bool()>& keep_going) {
  // Non-blocking open: a FIFO or a device named like a picture must not hang
  // the loader; only regular files are read.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return ExitPictureResult(std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return ExitPictureResult(std::string(std::strerror(errno)));
  // Folders report EISDIR; FIFOs, devices and other non-regular types report EINVAL.
  if (!S_ISREG(st.st_mode)) return ExitPictureResult(std::string(std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)));
  const int flags = ::fcntl(file.get(), F_GETFL);
  // Once the file is known to be regular, blocking mode is restored for the reads. If reading the
  // flags fails, they are left as they are.
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

  const std::string name = path.filename().native();
  const std::optional<std::string_view> ext = file_name_extension(name);
  PictureSource source = PictureSource::from_fd(file.get());
  // A name without an extension, or with an unknown one, yields the unsupported-picture text.
  return decode_source(source, ext ? picture_format_of(*ext) : std::nullopt, keep_going);
}

// With no keep_going function, decode_source never returns none, so the dereference always has a
// value.
ExitPictureResult load_exit_picture(const std::filesystem::path& path) { return *load_exit_picture_while(path, {}); }

ExitPictureResult decode_exit_picture_bytes(std::span<const std::uint8_t> bytes, std::string_view extension) {
  PictureSource source = PictureSource::from_bytes(bytes);
  return *decode_source(source, picture_format_of(extension), {});
}

ExitPictureSlot make_exit_picture_slot() { return std::make_shared<ExitPictureSlotValue>(); }

std::optional<ExitPictureResult> take_exit_picture_result(const ExitPictureSlot& slot) {
  if (!slot) return std::nullopt;
  std::lock_guard<std::mutex> lock(slot->mutex);
  // The value is reset after the move so that each result is handed out only once; a null slot
  // gives none.
  std::optional<ExitPictureResult> out = std::move(slot->value);
  slot->value.reset();
  return out;
}

void run_exit_picture_load(const std::filesystem::path& path, const ExitPictureSlot& slot) {
  // The slot's other holder is the App; once it has let go, nobody will look.
  std::optional<ExitPictureResult> result = load_exit_picture_while(path, [&slot] { return slot.use_count() > 1; });
  if (!result) return;
  std::lock_guard<std::mutex> lock(slot->mutex);
  slot->value = std::move(*result);
}

}  // namespace miravel

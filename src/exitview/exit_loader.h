#pragma once
// Loading one exit picture: open, decode (the format named by the extension),
// shrink to at most EXIT_PICTURE_MAX_SIDE on each side, make it opaque. Core
// code: no window, no GL; any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/gui_types.h"

namespace miravel {

inline constexpr int EXIT_PICTURE_MAX_SIDE = 2560;

// Fixed text for a path whose extension names no picture format we decode.
inline constexpr std::string_view UNSUPPORTED_PICTURE_TEXT = "不支援的圖片格式";

// A picture (RGBA, alpha 255) or the error text of its failure.
using ExitPictureResult = std::variant<gui::RgbaImage, std::string>;

struct PixelDims {
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(PixelDims, PixelDims) = default;
};

// Size after the shrink: unchanged when both sides are at most the limit;
// otherwise scaled by min(limit / w, limit / h) (double), rounded, at least 1.
PixelDims exit_picture_shrunk_size(int width, int height);

// Blocking load of a picture file. At most two loads decode at once (a third
// waits); only regular files are opened.
ExitPictureResult load_exit_picture(const std::filesystem::path& path);

// As load_exit_picture, but asks keep_going() while waiting for its turn and
// again after decoding: once it answers false the load ends at once (before the
// shrink) and gives nothing.
std::optional<ExitPictureResult> load_exit_picture_while(const std::filesystem::path& path,
                                                         const std::function<bool()>& keep_going);

// The same steps over bytes in memory; the extension chooses the format as it
// would for a file name ("jpg", "PNG", ...; empty = no extension).
ExitPictureResult decode_exit_picture_bytes(std::span<const std::uint8_t> bytes, std::string_view extension);

// The slot through which a loader thread hands its result to the UI thread.
struct ExitPictureSlotValue {
  std::mutex mutex;
  std::optional<ExitPictureResult> value;  // none until the load has finished
};
using ExitPictureSlot = std::shared_ptr<ExitPictureSlotValue>;

ExitPictureSlot make_exit_picture_slot();
// Takes the result out (leaving nothing); none while the load still runs.
std::optional<ExitPictureResult> take_exit_picture_result(const ExitPictureSlot& slot);

// Body of one loader thread, apart from the repaint request: loads the
// picture into the slot. When every other holder has dropped the slot, the
// load stops before its shrink and the slot stays empty.
void run_exit_picture_load(const std::filesystem::path& path, const ExitPictureSlot& slot);

}  // namespace miravel

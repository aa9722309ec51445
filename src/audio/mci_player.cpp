#include "audio/mci_player.h"

namespace miravel {

namespace {

// No file name holds a double quote, and a line break would end the command
// early; such a path is treated as a file that cannot be opened.
bool unsendable_path(std::string_view p) { return p.find_first_of("\"\r\n") != std::string_view::npos; }

void send(platform::MciLayer& layer, const std::string& command) { layer.send(command); }

}  // namespace

std::int32_t mci_volume(float volume) {
  if (!(volume > 0.0f)) return 0;  // NaN too
  const float clamped = volume < 1.0f ? volume : 1.0f;
  const float v = clamped * 1000.0f;  // single precision, as the volume itself
  return static_cast<std::int32_t>(v);
}

void MciPlayer::sync(platform::MciLayer& layer, std::string_view file, float volume, bool looping) {
  if (file != path) {
    if (opened) send(layer, "close " + std::string(alias));
    path.assign(file);
    playing = 0;
    last_volume = -1;
    opened = 0;
    if (path.empty() || unsendable_path(path)) return;
    const std::string open = "open \"" + path + "\" type mpegvideo alias " + std::string(alias);
    opened = layer.send(open) == 0 ? 1 : 0;
    if (!opened) return;
  } else if (!opened) {
    return;
  }
  const std::int32_t v = mci_volume(volume);
  if (v != last_volume) {
    last_volume = v;
    send(layer, "setaudio " + std::string(alias) + " volume to " + std::to_string(v));
  }
  if (looping && !playing) {
    playing = 1;
    send(layer, "play " + std::string(alias) + " repeat");
  }
}

void MciPlayer::play_once(platform::MciLayer& layer) {
  if (!opened) return;
  send(layer, "play " + std::string(alias) + " from 0");
}

}  // namespace miravel

// The program's media command layer: each alias is one player of a sound
// file, decoded by its own thread (media_decoder.h) and pulled by its own
// output. Exposed so that tests can put a sink of their own in place of the
// sound device.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/mci.h"

namespace miravel::platform {

// Error codes the layer answers with (0 is success).
inline constexpr std::uint32_t MCI_UNRECOGNIZED_COMMAND = 261;
inline constexpr std::uint32_t MCI_INVALID_DEVICE_NAME = 263;
inline constexpr std::uint32_t MCI_FILE_NOT_FOUND = 275;
inline constexpr std::uint32_t MCI_DUPLICATE_ALIAS = 289;
inline constexpr std::uint32_t MCI_OUT_OF_RESOURCES = 300;

inline constexpr int MCI_RAMP_FRAMES = 240;         // start, stop and restart fades (5 ms)
inline constexpr int MCI_VOLUME_RAMP_FRAMES = 480;  // a volume change (10 ms)
inline constexpr int MCI_AHEAD_FRAMES = 24000;      // decoded sound kept ready (0.5 s)

// What a player's output pulls its sound from.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  // Fills `out` with interleaved left/right 16-bit samples at 48 kHz.
  // Called from the output's own thread; never waits for the decoder.
  virtual void fill(std::span<std::int16_t> out) = 0;
  // True when `frames` frames can be filled without waiting for the decoder
  // (a sink pulling faster than real time, as in tests, waits for this).
  virtual bool ready(std::size_t frames) = 0;
};

// One player's output; pulling stops when it is destroyed.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  // Stops the pulling ahead of the destruction, waiting no later than
  // `until`. False when it cannot be stopped (the process is ending and the
  // device is held): the source is then pulled until the process ends.
  virtual bool stop(std::chrono::steady_clock::time_point until) {
    (void)until;
    return true;
  }
};

class PcmOutputs {
 public:
  virtual ~PcmOutputs() = default;
  // On the UI thread, before a player is made.
  virtual void prepare() {}
  // On the player's own thread: an output pulling from `source`, or nullptr
  // when none can be had (the player then stays silent).
  virtual std::unique_ptr<PcmSink> open(std::string_view alias, PcmSource& source) = 0;
};

// The layer over the media decoder, with outputs from `outputs`. Its
// destructor waits for players that are still closing.
std::unique_ptr<MciLayer> make_media_layer(std::shared_ptr<PcmOutputs> outputs);

// A layer that lives until the process ends (system_mci is one, over
// sdl_outputs()). As the process ends through exit(), its players are
// stopped before static destruction, and it opens nothing more.
MciLayer& make_lasting_media_layer(std::shared_ptr<PcmOutputs> outputs);

// The program's outputs: one SDL audio device per player. Under SDL's disk
// driver each player writes to "<SDL_DISKAUDIOFILE>.<alias>" beside the
// synthesizer's own capture.
std::shared_ptr<PcmOutputs> sdl_outputs();

}  // namespace miravel::platform

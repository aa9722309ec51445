// The synthesizer: tones, ambience layers, breath cue and struck sounds mixed
// into 16-bit stereo at 48 kHz, one block at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/audio_shared.h"

namespace miravel {

class SynthEngine {
 public:
  SynthEngine();

  // Writes floor(n / 2) frames (left, right) into `out`; an odd last position is left alone.
  void render_block(const AudioParams& params, std::uint32_t strike_count,
                    std::uint32_t end_count, std::int16_t* out, std::size_t n);
};

}  // namespace miravel

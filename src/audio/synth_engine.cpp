#include "audio/synth_engine.h"

namespace miravel {

SynthEngine::SynthEngine() = default;

void SynthEngine::render_block(const AudioParams&, std::uint32_t, std::uint32_t,
                               std::int16_t* out, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; i += 2) out[i] = out[i + 1] = 0;
}

}  // namespace miravel

// Struck sounds: wooden fish, singing bowl, hand bell and the three breath chimes.
#pragma once

#include <cstdint>
#include <vector>

namespace miravel {

struct StrikeVoice {
  std::uint64_t kind = 0;    // 0 木魚, 1 頌缽, 2 引磬, 3 inhale, 4 exhale, 5+ hold chime
  std::uint64_t sample = 0;  // frames rendered so far
  double tail = 1.0;         // stretches decays and lengths
  float gain = 0.0f;
};

inline constexpr std::size_t MAX_STRIKE_VOICES = 24;

// Seconds after which a voice of this kind and tail has ended.
double strike_voice_length(std::uint64_t kind, double tail);

// Adds one sample of the voice to `sum` and advances it; false once it has ended.
bool render_strike_voice(float& sum, StrikeVoice& voice);

// Appends a voice, dropping the oldest when the queue is full.
void queue_strike_voice(std::vector<StrikeVoice>& queue, const StrikeVoice& voice);

}  // namespace miravel

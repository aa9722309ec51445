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

// The voice's value at t seconds before its gain: E(t) times the 2 ms attack,
// in single precision. `length` is strike_voice_length(kind, tail).
float strike_voice_value(std::uint64_t kind, double t, double tail, double length);

// Adds one sample of the voice to `sum` and advances it; false once it has ended.
bool render_strike_voice(float& sum, StrikeVoice& voice);

// Appends a voice, dropping the oldest when the queue is full.
void queue_strike_voice(std::vector<StrikeVoice>& queue, const StrikeVoice& voice);

// The strike queue of the synthesizer. Voices of the same kind and tail have the
// same waveform, so periodic strikes share one lazily computed table of
// strike_voice_value: every sample is computed once and the sum is exactly what
// render_strike_voice would give.
class StrikeQueue {
 public:
  StrikeQueue();
  void push(const StrikeVoice& voice);  // the queueing rule of queue_strike_voice
  // Adds one sample of every voice in queue order and drops the voices that ended.
  float render_frame();
  const std::vector<StrikeVoice>& voices() const { return voices_; }
  bool empty() const { return voices_.empty(); }

 private:
  struct Table {
    std::uint64_t kind = 0;
    double tail = 0.0;
    double length = -1.0;  // negative: holds no waveform
    std::size_t users = 0;
    std::uint64_t last_use = 0;
    std::vector<float> values;
  };
  static constexpr int NO_TABLE = -1;
  static constexpr std::size_t TABLE_COUNT = 6;
  // At most this many tables of waveforms longer than KEEP_SECONDS at once
  // (a 64 s bowl takes 12 MB); shorter ones are kept after their last voice.
  static constexpr std::size_t LONG_TABLE_COUNT = 3;
  static constexpr double KEEP_SECONDS = 2.5;
  int table_for(std::uint64_t kind, double tail);
  void release(int slot);

  std::vector<StrikeVoice> voices_;
  std::vector<int> slots_;  // table of each voice, parallel to voices_
  std::vector<Table> tables_;
  std::uint64_t clock_ = 0;  // counts table requests, for choosing which to replace
};

}  // namespace miravel

// Struck sounds: wooden fish, singing bowl, hand bell and the three breath chimes.
#pragma once

#include <cstddef>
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

// Frames a voice of this length sounds: those whose time sample / 48000 is at
// most `length` (0 for a negative length or one that is not a number).
std::uint64_t strike_voice_frames(double length);

// The voice's value at t = sample / 48000 seconds before its gain: E(t) times
// the 2 ms attack, in single precision. `length` is strike_voice_length(kind, tail).
float strike_voice_value(std::uint64_t kind, std::uint64_t sample, double tail, double length);

// Most values computed in one go by strike_voice_values.
inline constexpr std::size_t STRIKE_RUN = 256;

// strike_voice_value of the samples first .. first + n - 1 into out[0 .. n - 1]:
// the same values, computed side by side.
void strike_voice_values(std::uint64_t kind, double tail, double length, std::uint64_t first, std::size_t n,
                         float* out);

// Adds one sample of the voice to `sum` and advances it; false once it has ended.
bool render_strike_voice(float& sum, StrikeVoice& voice);

// Appends a voice, dropping the oldest when the queue is full.
void queue_strike_voice(std::vector<StrikeVoice>& queue, const StrikeVoice& voice);

// The strike queue of the synthesizer. Voices of the same kind and tail have the
// same waveform, so periodic strikes share one lazily computed table of
// strike_voice_value: every sample is computed once and the sum is exactly what
// render_strike_voice would give. Tables and voices without one are filled a
// run of STRIKE_RUN values ahead (voices in buffers allocated with the queue).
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
    double length = -1.0;      // negative: holds no waveform
    std::uint64_t frames = 0;  // strike_voice_frames(length)
    std::size_t users = 0;
    std::uint64_t last_use = 0;
    std::vector<float> values;
  };
  // How each voice is computed, parallel to voices_.
  struct Track {
    int slot = -1;                // its table, or NO_TABLE
    int run = -1;                 // without a table: its buffer in runs_
    double length = 0.0;          // strike_voice_length of the voice
    std::uint64_t frames = 0;     // strike_voice_frames(length)
    const float* data = nullptr;  // values from sample `offset` on: its buffer or its table
    std::uint64_t offset = 0;
    std::uint64_t ready = 0;  // samples below this one have their value in `data`
  };
  static constexpr int NO_TABLE = -1;
  static constexpr int NO_RUN = -1;
  static constexpr std::size_t TABLE_COUNT = 6;
  // At most this many tables of waveforms longer than KEEP_SECONDS at once
  // (a 64 s bowl takes 12 MB); shorter ones are kept after their last voice.
  static constexpr std::size_t LONG_TABLE_COUNT = 3;
  static constexpr double KEEP_SECONDS = 2.5;
  // Values reserved for a table when it is made (a 64 s bowl's).
  static constexpr std::uint64_t MAX_RESERVED = 64 * 48000 + 1;
  int table_for(std::uint64_t kind, double tail);
  // Makes the value of sample k ready; false once the voice has ended.
  bool refill(const StrikeVoice& voice, Track& track, std::uint64_t k);
  void release(const Track& track);

  std::vector<StrikeVoice> voices_;
  std::vector<Track> tracks_;
  std::vector<Table> tables_;
  std::vector<float> runs_;     // STRIKE_RUN values for each of MAX_STRIKE_VOICES voices
  std::vector<int> free_runs_;  // buffers in runs_ not held by a voice
  std::uint64_t clock_ = 0;     // counts table requests, for choosing which to replace
};

}  // namespace miravel

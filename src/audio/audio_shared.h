// The audio parameter record, the state shared between the UI thread and the
// audio output thread, and the scope ring that holds the recent output.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "settings/records.h"

namespace miravel {

inline constexpr int SAMPLE_RATE = 48000;   // frames per second
inline constexpr int BLOCK_FRAMES = 2048;   // frames per output buffer
inline constexpr int SCOPE_FRAMES = 16384;  // frames kept in the scope ring

// Status of the output device, written once by the output thread.
enum class AudioStatus : std::uint8_t {
  NotStarted = 0,    // thread not started, or still opening the device
  Playing = 1,       // device open, all four buffers prepared
  NoDevice = 2,      // opening the device or preparing a buffer failed
  WriteFailing = 3,  // the device is open but keeps refusing buffers
};

// What one end strike sounds like. It travels beside end_count, so the strike
// keeps its own sound, volume and tail whatever the parameters published in
// the same frame say (the practice's bowl sounds even when the user's end
// sound is 不敲).
struct EndStrike {
  std::uint64_t sound = 1;  // 0 nothing, 1 頌缽, 2 引磬
  float volume = 0.5f;      // 0..1, as effect_volume
  float tail = 1.0f;        // decay length factor, 0.2..4

  bool operator==(const EndStrike&) const = default;
};

// The end strike a journey's end asks for: the user's end sound, effect volume and tail.
inline EndStrike end_strike_of(const AudioParams& p) { return {p.end_sound, p.effect_volume, p.tail}; }

// The parameter record with its two one-shot counters; guarded by `mutex`.
struct SharedAudioRecord {
  AudioParams params;
  std::uint32_t strike_count = 0;  // panel's test strike
  std::uint32_t end_count = 0;     // end of a journey or breathing practice
  EndStrike end_strike;            // what the latest end_count step strikes
};

struct LockedAudioRecord {
  std::mutex mutex;
  SharedAudioRecord record;
};

using StereoFrame = std::array<float, 2>;
using AudioClock = std::chrono::steady_clock;

// Short history of the output: absolute frame k lives in slot k mod 16384.
// All public members take the ring's own mutex.
struct ScopeRing {
  std::mutex mutex;
  std::vector<StereoFrame> frames = std::vector<StereoFrame>(SCOPE_FRAMES, StereoFrame{0.0f, 0.0f});
  AudioClock::time_point last_write = AudioClock::now();
  std::uint64_t written = 0;

  // The n frames ending where the listener is now.
  std::vector<StereoFrame> window(std::size_t n);
  // Same, as seen at time `now` (tests use a fixed clock).
  std::vector<StereoFrame> window_at(std::size_t n, AudioClock::time_point now);
  // Renders `params` for at least `seconds` straight into the ring, without a device.
  void prerender(const AudioParams& params, float seconds);
  // Appends interleaved 16-bit samples (an odd trailing sample is ignored)
  // and sets last_write to `now`.
  void append(std::span<const std::int16_t> samples, AudioClock::time_point now);

 private:
  void append_unlocked(std::span<const std::int16_t> samples, AudioClock::time_point now);
};

// The application's handle to everything the output thread shares.
struct AudioShared {
  std::shared_ptr<LockedAudioRecord> shared;
  std::shared_ptr<std::atomic<AudioStatus>> status;
  std::shared_ptr<ScopeRing> scope;
  bool thread_started = false;  // UI thread only

  // Fresh state: default parameters, counters 0, status NotStarted, zeroed ring.
  static AudioShared create();

  // Starts the output thread once; later calls return at once. It runs
  // until the process ends (stopped before static destruction).
  void start_thread();
  // Strikes once with the given sound, volume and tail (nothing at all when
  // the sound is 0). The published parameters are left as they are.
  void play_end_sound(const EndStrike& strike);
  // The journey's end: the user's end sound, effect volume and tail.
  void play_end_sound(const AudioParams& params) { play_end_sound(end_strike_of(params)); }
  // The panel's test strike: one effect strike, also while effects are off.
  void test_strike();

  AudioStatus current_status() const { return status->load(); }
};

}  // namespace miravel

#include "audio/audio_shared.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "audio/audio_output.h"
#include "platform/thread_stops.h"
#include "platform/wave_out.h"

namespace miravel {

namespace {
// Three buffers are still ahead of a block when it is appended.
constexpr std::uint64_t QUEUE_DELAY_FRAMES = 3 * BLOCK_FRAMES;
}  // namespace

std::vector<StereoFrame> ScopeRing::window(std::size_t n) { return window_at(n, AudioClock::now()); }

std::vector<StereoFrame> ScopeRing::window_at(std::size_t n, AudioClock::time_point now) {
  std::vector<StereoFrame> out(n, StereoFrame{0.0f, 0.0f});
  std::lock_guard lock(mutex);
  std::uint64_t lag = 0;
  if (now > last_write) {
    const double secs = std::chrono::duration<double>(now - last_write).count();
    const double frames = secs * SAMPLE_RATE;
    lag = frames >= static_cast<double>(BLOCK_FRAMES) ? BLOCK_FRAMES : static_cast<std::uint64_t>(frames);
  }
  const std::uint64_t delay = QUEUE_DELAY_FRAMES - lag;
  const std::uint64_t end = written >= delay ? written - delay : 0;
  // Oldest absolute frame still held by the ring.
  const std::uint64_t oldest = written > static_cast<std::uint64_t>(SCOPE_FRAMES) ? written - SCOPE_FRAMES : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t back = n - i;  // frame end - back
    if (back > end) continue;
    const std::uint64_t abs = end - back;
    if (abs < oldest) continue;
    out[i] = frames[abs % SCOPE_FRAMES];
  }
  return out;
}

void ScopeRing::append(std::span<const std::int16_t> samples, AudioClock::time_point now) {
  std::lock_guard lock(mutex);
  append_unlocked(samples, now);
}

void ScopeRing::append_unlocked(std::span<const std::int16_t> samples, AudioClock::time_point now) {
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    frames[written % SCOPE_FRAMES] =
        StereoFrame{static_cast<float>(samples[i]) / 32000.0f, static_cast<float>(samples[i + 1]) / 32000.0f};
    ++written;
  }
  last_write = now;
}

AudioShared AudioShared::create() {
  AudioShared a;
  a.shared = std::make_shared<LockedAudioRecord>();
  a.status = std::make_shared<std::atomic<AudioStatus>>(AudioStatus::NotStarted);
  a.scope = std::make_shared<ScopeRing>();
  return a;
}

void AudioShared::start_thread() {
  if (thread_started) return;
  thread_started = true;
  // The sound subsystem is brought up here, on the caller's (UI) thread;
  // the device itself is opened by the output thread.
  platform::init_audio();
  // The thread plays until the process ends, and is stopped before the
  // static destructors run.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    platform::start_joined_thread(
        [shared = shared, status = status, scope = scope, stop] { audio_output_thread(shared, status, scope, stop); },
        [stop] { stop->store(true); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "audio thread: %s\n", e.what());
    std::fflush(stderr);
    std::abort();
  }
}

void AudioShared::play_end_sound(const EndStrike& strike) {
  if (strike.sound == 0) return;
  {
    std::lock_guard lock(shared->mutex);
    shared->record.end_strike = strike;
    shared->record.end_count += 1;
  }
  start_thread();
}

void AudioShared::test_strike() {
  {
    std::lock_guard lock(shared->mutex);
    shared->record.strike_count += 1;
  }
  start_thread();
}

}  // namespace miravel

// The audio output thread: renders blocks with the synthesizer, keeps four
// buffers queued on the device and copies every played block into the scope ring.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "audio/audio_shared.h"

namespace miravel {
namespace platform {
class WaveOut;
}

// Body of the thread started by AudioShared::start_thread; once the device
// is open it returns only when `stop` is set (as the process ends).
void audio_output_thread(std::shared_ptr<LockedAudioRecord> shared, std::shared_ptr<std::atomic<AudioStatus>> status,
                         std::shared_ptr<ScopeRing> scope, std::shared_ptr<const std::atomic<bool>> stop);

// The loop behind audio_output_thread on a given device (nullptr = the device
// could not be opened). `keep_going` is asked before every step and `sleep` does
// the waiting, so tests can drive the loop; the thread passes "forever" and a real sleep.
struct OutputLoopHooks {
  std::function<bool()> keep_going;
  std::function<void(std::chrono::milliseconds)> sleep;
};
void run_output_loop(platform::WaveOut* device, LockedAudioRecord& shared, std::atomic<AudioStatus>& status,
                     ScopeRing& scope, const OutputLoopHooks& hooks);

// Consecutive failed writes after which the status reports WriteFailing.
inline constexpr int WRITE_FAILURES_REPORTED = 4;

}  // namespace miravel

/*
 * Keeps the audio device fed from a fixed set of int16 blocks (two samples per frame). A loop
 * looks for a block the device no longer holds, renders it from a copy of the shared record taken
 * under its mutex, writes it, and appends each written block to the scope ring. Device state is
 * published through the atomic status. prerender fills the scope ring from given parameters with
 * no device.
 */
#include "audio/audio_output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/synth_engine.h"
#include "platform/wave_out.h"

namespace miravel {

namespace {
constexpr std::size_t BUFFER_COUNT = 4;
constexpr std::size_t BLOCK_SAMPLES = 2 * BLOCK_FRAMES;
constexpr std::chrono::milliseconds WAIT{4};
}  // namespace

void run_output_loop(platform::WaveOut* device, LockedAudioRecord& shared, std::atomic<AudioStatus>& status,
                     ScopeRing& scope, const OutputLoopHooks& hooks) {
  if (device == nullptr) {
    status.store(AudioStatus::NoDevice);
    return;
  }
  std::vector<std::array<std::int16_t, BLOCK_SAMPLES>> buffers(BUFFER_COUNT);
  for (auto& b : buffers) b.fill(0);
  for (std::size_t i = 0; i < BUFFER_COUNT; ++i) {
    if (!device->prepare(i, buffers[i])) {
      status.store(AudioStatus::NoDevice);
      return;
    }
  }
  status.store(AudioStatus::Playing);
  auto engine = std::make_unique<SynthEngine>();

  // scan is where the next search for a free block starts; written_mark records that a block was
  // written since the search last wrapped to 0.
  std::size_t scan = 0;
  bool written_mark = false;
  // A block whose write failed is kept and offered again after a wait, so a
  // device that refuses buffers costs neither CPU nor scope-ring history.
  std::array<bool, BUFFER_COUNT> pending{};
  int failures = 0;
  AudioParams params;

  while (hooks.keep_going()) {
    std::size_t found = BUFFER_COUNT;
    for (std::size_t i = scan; i < BUFFER_COUNT; ++i) {
      if (!device->in_queue(i)) {
        found = i;
        break;
      }
    }
    // With no free block left, sleep only if this pass wrote nothing; after a write the search
    // wraps to 0 once more at once, since an earlier block may have come back meanwhile.
    if (found == BUFFER_COUNT) {
      if (!written_mark) hooks.sleep(WAIT);
      scan = 0;
      written_mark = false;
      continue;
    }
    auto& buf = buffers[found];
    // A pending block already holds rendered audio that failed to write, so it is not rendered
    // again.
    if (!pending[found]) {
      std::uint32_t strikes = 0;
      std::uint32_t ends = 0;
      EndStrike end_strike;
      {
        std::lock_guard lock(shared.mutex);
        params = shared.record.params;
        strikes = shared.record.strike_count;
        ends = shared.record.end_count;
        end_strike = shared.record.end_strike;
      }
      engine->render_block(params, strikes, ends, end_strike, buf.data(), buf.size());
    }
    if (!device->write(found)) {
      pending[found] = true;
      if (++failures >= WRITE_FAILURES_REPORTED) status.store(AudioStatus::WriteFailing);
      hooks.sleep(WAIT);
      // Retry starts at the same block, so blocks stay in order.
      scan = found;
      continue;
    }
    pending[found] = false;
    // One successful write clears the failure count and restores Playing.
    if (failures != 0) {
      failures = 0;
      status.store(AudioStatus::Playing);
    }
    scope.append(buf, AudioClock::now());
    // After the last block the search wraps to 0 and the mark is cleared.
    if (found + 1 >= BUFFER_COUNT) {
      scan = 0;
      written_mark = false;
    } else {
      scan = found + 1;
      written_mark = true;
    }
  }
}

void audio_output_thread(std::shared_ptr<LockedAudioRecord> shared, std::shared_ptr<std::atomic<AudioStatus>> status,
                         std::shared_ptr<ScopeRing> scope, std::shared_ptr<const std::atomic<bool>> stop) {
  std::unique_ptr<platform::WaveOut> device = platform::open_default_wave_out();
  OutputLoopHooks hooks{[&stop] { return !stop->load(); },
                        [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }};
  run_output_loop(device.get(), *shared, *status, *scope, hooks);
  // The device and its buffers live until the process ends; the loop stops
  // only then.
  (void)device.release();
}

void ScopeRing::prerender(const AudioParams& params, float seconds) {
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(BLOCK_SAMPLES, 0);
  const double want = std::ceil(static_cast<double>(seconds) * SAMPLE_RATE / BLOCK_FRAMES);
  // Non-finite or non-positive durations give no timed blocks, the count is capped at 1e6, and
  // four extra blocks are always added.
  const std::size_t blocks = (std::isfinite(want) && want > 0 ? static_cast<std::size_t>(std::min(want, 1e6)) : 0) + 4;
  std::lock_guard lock(mutex);
  for (std::size_t b = 0; b < blocks; ++b) {
    engine->render_block(params, 0, 0, block.data(), block.size());
    append_unlocked(block, AudioClock::now());
  }
  last_write = AudioClock::now() + std::chrono::seconds(3600);
}

}  // namespace miravel

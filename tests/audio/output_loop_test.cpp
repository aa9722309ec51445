/*
 * Runs run_output_loop against FakeWaveOut, whose prepare and write results and queue occupancy
 * each test sets, with hooks that count steps and sleeps instead of waiting. Loop owns the shared
 * record, status and scope ring that the loop writes, and run() ends the loop after max_steps
 * steps. The tests check four writes followed by waiting, NoDevice status for a missing device or
 * a failed prepare, and WriteFailing status followed by recovery.
 */
#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/wave_out.h"

namespace miravel {
namespace {

// A device whose queue and write results the test controls.
class FakeWaveOut : public platform::WaveOut {
 public:
  bool prepare_ok = true;
  bool write_ok = true;
  bool queue_full = false;
  int writes = 0;
  int failed_writes = 0;
  // Nothing clears a slot, so once four writes succeed every slot reads as queued.
  std::vector<bool> queued = std::vector<bool>(4, false);

  bool prepare(std::size_t, std::span<const std::int16_t>) override { return prepare_ok; }
  bool write(std::size_t i) override {
    // A failed write leaves its slot free, so the loop can try it again.
    if (!write_ok) {
      ++failed_writes;
      return false;
    }
    ++writes;
    queued[i] = true;
    return true;
  }
  // queue_full makes every slot read as busy.
  bool in_queue(std::size_t i) override { return queue_full || queued[i]; }
};

struct Loop {
  LockedAudioRecord shared;
  std::atomic<AudioStatus> status{AudioStatus::NotStarted};
  ScopeRing ring;
  int steps = 0;
  int sleeps = 0;

  void run(platform::WaveOut* dev, int max_steps, const std::function<void(int)>& each = {}) {
    // The step hook calls each with the step index and then returns true for steps 0 to max_steps
    // - 1, so it runs max_steps + 1 times.
    OutputLoopHooks hooks{[&] {
                            if (each) each(steps);
                            return steps++ < max_steps;
                          },
                          [&](std::chrono::milliseconds ms) {
                            // Every wait the loop asks for must be 4 ms.
                            EXPECT_EQ(ms.count(), 4);
                            ++sleeps;
                          }};
    run_output_loop(dev, shared, status, ring, hooks);
  }
};

TEST(OutputLoop, FillsFourBuffersThenWaitsForTheDevice) {
  FakeWaveOut dev;
  Loop loop;
  loop.run(&dev, 40);
  EXPECT_EQ(loop.status.load(), AudioStatus::Playing);
  EXPECT_EQ(dev.writes, 4);
  EXPECT_EQ(loop.ring.written, 4u * BLOCK_FRAMES);
  // After four writes every slot stays queued, so nearly all of the 40 steps end in a sleep.
  EXPECT_GT(loop.sleeps, 30);  // every scan after that finds the queue full
}

TEST(OutputLoop, NoDeviceOrFailedPrepareMeansStatusTwo) {
  Loop a;
  a.run(nullptr, 10);
  EXPECT_EQ(a.status.load(), AudioStatus::NoDevice);
  FakeWaveOut dev;
  dev.prepare_ok = false;
  Loop b;
  b.run(&dev, 10);
  EXPECT_EQ(b.status.load(), AudioStatus::NoDevice);
  // With no prepared buffers, no block reaches the ring.
  EXPECT_EQ(b.ring.written, 0u);
}

TEST(OutputLoop, FailingWritesWaitAndDoNotFloodTheRing) {
  FakeWaveOut dev;
  dev.write_ok = false;
  Loop loop;
  // At step 60 writes are still failing; from step 80 they succeed.
  loop.run(&dev, 100, [&](int step) {
    if (step == 60) {
      EXPECT_EQ(loop.status.load(), AudioStatus::WriteFailing);
    }
    if (step == 80) dev.write_ok = true;  // the device recovers
  });
  EXPECT_GE(loop.sleeps, dev.failed_writes);  // a wait after every failed write
  // Exactly four writes and four blocks in the ring show that failed writes never pushed audio
  // into the ring.
  EXPECT_EQ(dev.writes, 4);
  EXPECT_EQ(loop.ring.written, 4u * BLOCK_FRAMES);
  EXPECT_EQ(loop.status.load(), AudioStatus::Playing);
}

}  // namespace
}  // namespace miravel

/*
 * Checks the defaults of a freshly created AudioShared, and the ScopeRing that turns 16-bit stereo
 * blocks into float frames for a display window. append scales samples by 1/32000 and counts
 * frames in written. window_at returns the last n frames up to a point that trails written and
 * advances with the time since the last write.
 */
#include "audio/audio_shared.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace miravel {
namespace {

using namespace std::chrono_literals;

// Values run 1..30000 and are never 0, so a zero in a window marks a frame never written.
std::vector<std::int16_t> ramp_block(std::uint64_t first_frame) {
  // Left sample of absolute frame k is (k % 30000) + 1, right its negative.
  std::vector<std::int16_t> b(2 * BLOCK_FRAMES);
  for (int i = 0; i < BLOCK_FRAMES; ++i) {
    const auto v = static_cast<std::int16_t>((first_frame + i) % 30000 + 1);
    b[2 * i] = v;
    b[2 * i + 1] = static_cast<std::int16_t>(-v);
  }
  return b;
}

float left_of(std::uint64_t frame) { return static_cast<float>(frame % 30000 + 1) / 32000.0f; }

TEST(AudioShared, FreshStateHasDefaultsAndStatusZero) {
  AudioShared a = AudioShared::create();
  EXPECT_EQ(a.current_status(), AudioStatus::NotStarted);
  EXPECT_FALSE(a.thread_started);
  EXPECT_EQ(a.shared->record.strike_count, 0u);
  EXPECT_EQ(a.shared->record.end_count, 0u);
  const AudioParams& p = a.shared->record.params;
  EXPECT_EQ(p.end_sound, 1u);
  EXPECT_FLOAT_EQ(p.carrier_hz, 852.0f);
  EXPECT_FLOAT_EQ(p.carrier2_hz, 963.0f);
  EXPECT_FLOAT_EQ(p.beat_hz, 6.0f);
  EXPECT_FLOAT_EQ(p.music_volume, 0.3f);
  EXPECT_FLOAT_EQ(p.ambience_volume, 0.35f);
  EXPECT_EQ(p.breath_pattern, (std::array<float, 4>{4, 0, 6, 0}));
  EXPECT_TRUE(p.chime);
  EXPECT_FALSE(p.music_on || p.effects_on || p.breath_on);
  EXPECT_EQ(a.scope->written, 0u);
  EXPECT_EQ(a.scope->frames.size(), static_cast<std::size_t>(SCOPE_FRAMES));
}

TEST(AudioShared, EndSoundZeroTouchesNothing) {
  AudioShared a = AudioShared::create();
  AudioParams p;
  p.end_sound = 0;
  p.carrier_hz = 123;
  // An end sound of 0 neither bumps end_count nor copies the parameters, and it does not start the
  // thread.
  a.play_end_sound(p);
  EXPECT_EQ(a.shared->record.end_count, 0u);
  EXPECT_FLOAT_EQ(a.shared->record.params.carrier_hz, 852.0f);
  EXPECT_FALSE(a.thread_started);
}

TEST(ScopeRing, WindowBeforeAnyBlockIsZero) {
  ScopeRing r;
  auto w = r.window(2600);
  ASSERT_EQ(w.size(), 2600u);
  for (auto& f : w) EXPECT_TRUE(f[0] == 0.0f && f[1] == 0.0f);
}

// Four blocks make 8192 frames, so a block is 2048. At zero lag the window ends three blocks back,
// at frame 2048, and its first 2600 − 2048 = 552 frames are empty.
TEST(ScopeRing, WindowAfterFourBlocksEndsAtFrame2048) {
  ScopeRing r;
  const auto t0 = AudioClock::now();
  for (int b = 0; b < 4; ++b) r.append(ramp_block(b * BLOCK_FRAMES), t0);
  ASSERT_EQ(r.written, 8192u);
  auto w = r.window_at(2600, t0);  // lag 0
  for (int i = 0; i < 552; ++i) ASSERT_EQ(w[i][0], 0.0f) << i;
  for (int i = 552; i < 2600; ++i) {
    ASSERT_EQ(w[i][0], left_of(i - 552)) << i;
    ASSERT_EQ(w[i][1], -left_of(i - 552)) << i;
  }
}

TEST(ScopeRing, LagIsCappedAtOneBlock) {
  ScopeRing r;
  const auto t0 = AudioClock::now();
  // Eight blocks give written = 16384. The window end moves forward 48 frames per millisecond from
  // three blocks back, but never closer than two blocks.
  for (int b = 0; b < 8; ++b) r.append(ramp_block(b * BLOCK_FRAMES), t0);
  // Half a second later the window has moved by one block at most: end = 16384 - 4096.
  auto w = r.window_at(100, t0 + 500ms);
  EXPECT_EQ(w.back()[0], left_of(16384 - 4096 - 1));
  // 10 ms later: lag 480 frames.
  auto w2 = r.window_at(100, t0 + 10ms);
  EXPECT_EQ(w2.back()[0], left_of(16384 - 6144 + 480 - 1));
}

TEST(ScopeRing, AppendIgnoresOddTrailingSample) {
  ScopeRing r;
  std::vector<std::int16_t> s{32000, -16000, 7};
  r.append(s, AudioClock::now());
  // The lone 7 has no partner and is dropped, leaving one frame with 32000 and -16000 scaled to
  // 1.0 and -0.5.
  EXPECT_EQ(r.written, 1u);
  EXPECT_EQ(r.frames[0][0], 1.0f);
  EXPECT_EQ(r.frames[0][1], -0.5f);
  EXPECT_EQ(r.frames[1][0], 0.0f);
}

TEST(ScopeRing, PrerenderFillsFortyBlocksAndHoldsTheWindow) {
  ScopeRing r;
  AudioParams p;
  r.prerender(p, 1.5f);
  // Forty blocks of 2048 frames.
  EXPECT_EQ(r.written, 81920u);
  // last_write lies an hour ahead: lag 0, full delay, window ends at 75776.
  EXPECT_GT(r.last_write, AudioClock::now() + 3500s);
}

}  // namespace
}  // namespace miravel

/*
 * Checks that AmbienceDraws gives the same draws and the same state as stepping xorshift64 one
 * draw at a time with ambience_draw and xorshift64_step. seeds() supplies the starting states for
 * every test. The tests compare long runs, the state after counts chosen around CHAIN_LENGTH and
 * BATCH, a reset partway through, and each jump table against the same number of single steps.
 */
#include "audio/draw_ahead.h"

#include "audio/ambience.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace miravel {
namespace {

// Adds three edge seeds to the ambience seeds: only the lowest bit set, only the top bit set, and
// every bit set.
std::vector<std::uint64_t> seeds() {
  std::vector<std::uint64_t> s(AMBIENCE_SEEDS.begin(), AMBIENCE_SEEDS.end());
  s.push_back(1);
  s.push_back(0x8000000000000000ull);
  s.push_back(~0ull);
  return s;
}

TEST(DrawAhead, SequenceEqualsSingleStepsOverManyBatches) {
  for (const std::uint64_t seed : seeds()) {
    AmbienceDraws draws(seed);
    std::uint64_t x = seed;
    int mismatches = 0;
    for (int i = 0; i < 100000; ++i) {
      const float want = ambience_draw(x);
      const float got = draws.next();
      // The counter only rises on a mismatch, so at most three failures are reported per seed, and
      // the final state is still compared.
      if (got != want && ++mismatches <= 3) ADD_FAILURE() << "seed " << seed << " draw " << i;
    }
    // state() must match the count of draws taken so far, whatever the object computed ahead.
    EXPECT_EQ(draws.state(), x) << seed;
  }
}

TEST(DrawAhead, StateAfterKDrawsEqualsKSteps) {
  constexpr std::size_t B = AmbienceDraws::BATCH;
  const std::size_t counts[] = {
      0, 1, 2, AmbienceDraws::CHAIN_LENGTH, AmbienceDraws::CHAIN_LENGTH + 1, B - 1, B, B + 1, 2 * B, 3 * B + 7};
  for (const std::uint64_t seed : seeds()) {
    for (const std::size_t k : counts) {
      AmbienceDraws draws(seed);
      std::uint64_t x = seed;
      for (std::size_t i = 0; i < k; ++i) {
        draws.next();
        x = xorshift64_step(x);
      }
      EXPECT_EQ(draws.state(), x) << "seed " << seed << " after " << k;
      // Handing the state on (as a layer stores it back) continues the sequence.
      AmbienceDraws resumed(draws.state());
      EXPECT_EQ(resumed.white(), ambience_white(x)) << "seed " << seed << " after " << k;
    }
  }
}

TEST(DrawAhead, ResetStartsOverMidBatch) {
  AmbienceDraws draws(AMBIENCE_SEEDS[3]);
  for (int i = 0; i < 37; ++i) draws.next();
  // After 37 draws, reset must drop anything already computed so that the next 600 draws follow
  // the new seed from its first step.
  draws.reset(AMBIENCE_SEEDS[4]);
  EXPECT_EQ(draws.state(), AMBIENCE_SEEDS[4]);
  std::uint64_t x = AMBIENCE_SEEDS[4];
  for (int i = 0; i < 600; ++i) ASSERT_EQ(draws.next(), ambience_draw(x)) << i;
}

TEST(DrawAhead, JumpTablesEqualRepeatedSteps) {
  struct Case {
    const XorshiftJump* jump;
    std::uint64_t steps;
  };
  const XorshiftJump seven = make_xorshift_jump(7);
  // With zero steps the jump must return its input unchanged.
  const XorshiftJump none = make_xorshift_jump(0);
  const Case cases[] = {{&xorshift_jump_chain(), AmbienceDraws::CHAIN_LENGTH},
                        {&xorshift_jump_batch(), AmbienceDraws::BATCH},
                        {&seven, 7},
                        {&none, 0}};
  // Each pass adds 64 single-bit inputs, one for each bit position, and 64 values from stepping
  // this probe.
  std::uint64_t probe = 0x243F6A8885A308D3ull;
  for (const Case& c : cases) {
    std::vector<std::uint64_t> inputs = seeds();
    for (int i = 0; i < 64; ++i) {
      inputs.push_back(std::uint64_t{1} << i);
      probe = xorshift64_step(probe);
      inputs.push_back(probe);
    }
    for (const std::uint64_t in : inputs) {
      std::uint64_t x = in;
      // The reference result is the same input stepped one at a time.
      for (std::uint64_t s = 0; s < c.steps; ++s) x = xorshift64_step(x);
      EXPECT_EQ(c.jump->apply(in), x) << "steps " << c.steps << " input " << in;
    }
  }
}

}  // namespace
}  // namespace miravel

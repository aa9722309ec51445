#pragma once
// Batched xorshift64 draws for the ambience layers.
//
// One xorshift64 step (shifts 13, 7, 17) depends on the step before it, so a
// render loop that draws one value per step waits for every step in turn.
// AmbienceDraws hands out exactly the same values as repeated single steps,
// but computes a batch of future states ahead of time with several
// independent chains: the step is linear over GF(2), so the state C steps
// further on is a fixed 64x64 bit matrix times the state, applied here as
// eight byte-indexed lookup tables (XorshiftJump).

#include <array>
#include <cstddef>
#include <cstdint>

namespace miravel {

// One xorshift64 step (shifts 13, 7, 17).
constexpr std::uint64_t xorshift64_step(std::uint64_t x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// The draw in [0, 1) with 24 bits that a state yields.
constexpr float xorshift64_unit(std::uint64_t x) { return static_cast<float>(x >> 40) * (1.0f / 16777216.0f); }

// The linear map "n steps ahead" as eight tables: byte b of the state selects
// table[b][byte], and the XOR of the eight entries is the state n steps on.
struct XorshiftJump {
  std::array<std::array<std::uint64_t, 256>, 8> table{};

  constexpr std::uint64_t apply(std::uint64_t x) const {
    // Four independent pairs keep the XOR tree shallow.
    const std::uint64_t a = table[0][x & 255] ^ table[1][(x >> 8) & 255];
    const std::uint64_t b = table[2][(x >> 16) & 255] ^ table[3][(x >> 24) & 255];
    const std::uint64_t c = table[4][(x >> 32) & 255] ^ table[5][(x >> 40) & 255];
    const std::uint64_t d = table[6][(x >> 48) & 255] ^ table[7][x >> 56];
    return (a ^ b) ^ (c ^ d);
  }
};

// Tables for a jump of `steps` single steps; costs 64 * steps steps.
constexpr XorshiftJump make_xorshift_jump(std::uint64_t steps) {
  std::array<std::uint64_t, 64> column{};
  for (unsigned bit = 0; bit < 64; ++bit) {
    std::uint64_t v = std::uint64_t{1} << bit;
    for (std::uint64_t s = 0; s < steps; ++s) v = xorshift64_step(v);
    column[bit] = v;
  }
  XorshiftJump j;
  for (unsigned b = 0; b < 8; ++b) {
    for (unsigned v = 1; v < 256; ++v) {
      unsigned low = 0;
      while (!((v >> low) & 1u)) ++low;
      j.table[b][v] = j.table[b][v & (v - 1)] ^ column[8 * b + low];
    }
  }
  return j;
}

// A stream of draws equal to repeated ambience_draw on one generator state.
// Only the values handed out count: state() is the generator state after the
// last of them, ready to be stored back. No heap; the buffer lives inside.
class AmbienceDraws {
 public:
  static constexpr std::size_t CHAIN_LENGTH = 32;
  static constexpr std::size_t CHAINS = 16;
  static constexpr std::size_t BATCH = CHAIN_LENGTH * CHAINS;

  explicit AmbienceDraws(std::uint64_t start = 0) { reset(start); }

  // Starts over from generator state `start`; nothing is computed ahead yet.
  void reset(std::uint64_t start);

  // The next draw in [0, 1), the value ambience_draw would give.
  float next() {
    if (taken_ == BATCH) refill();
    return draws_[taken_++];
  }

  // A white sample in [-1, 1) from the next draw (as ambience_white).
  float white() { return 2.0f * next() - 1.0f; }

  // The generator state after the last value handed out.
  std::uint64_t state() const { return states_[1 + taken_]; }

 private:
  void refill();

  // The arrays are written before they are read (reset, refill), so a
  // new generator costs no zeroing.
  std::size_t taken_ = BATCH;  // values handed out from the current batch
  // states_[1] is the state before the batch, states_[2 + k] the state of
  // draws_[k]; states_[0] is padding that keeps the batch 16-byte aligned.
  alignas(16) std::array<std::uint64_t, BATCH + 2> states_;
  alignas(16) std::array<float, BATCH> draws_;
  // Start state of each chain in the next batch.
  alignas(16) std::array<std::uint64_t, CHAINS> heads_;
};

// The jump tables the batches use (a chain's length, and a whole batch).
const XorshiftJump& xorshift_jump_chain();
const XorshiftJump& xorshift_jump_batch();

}  // namespace miravel

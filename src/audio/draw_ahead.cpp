#include "audio/draw_ahead.h"

#include <emmintrin.h>

namespace miravel {
namespace {

constexpr XorshiftJump CHAIN_JUMP = make_xorshift_jump(AmbienceDraws::CHAIN_LENGTH);
constexpr XorshiftJump BATCH_JUMP = make_xorshift_jump(AmbienceDraws::BATCH);

// One xorshift64 step on both 64-bit lanes.
inline __m128i step2(__m128i v) {
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 13));
  v = _mm_xor_si128(v, _mm_srli_epi64(v, 7));
  v = _mm_xor_si128(v, _mm_slli_epi64(v, 17));
  return v;
}

}  // namespace

const XorshiftJump& xorshift_jump_chain() { return CHAIN_JUMP; }
const XorshiftJump& xorshift_jump_batch() { return BATCH_JUMP; }

void AmbienceDraws::reset(std::uint64_t start) {
  states_[1 + BATCH] = start;
  heads_[0] = start;
  for (std::size_t p = 1; p < CHAINS; ++p) heads_[p] = CHAIN_JUMP.apply(heads_[p - 1]);
  taken_ = BATCH;
}

void AmbienceDraws::refill() {
  static_assert(CHAINS % 2 == 0 && CHAIN_LENGTH % 2 == 0 && BATCH % 4 == 0);
  states_[1] = states_[1 + BATCH];

  // Chain p yields the states CHAIN_LENGTH * p + 1 ... CHAIN_LENGTH * (p + 1)
  // of the batch; two chains share a vector. Each chain's start for the next
  // batch is one whole batch further on, independent of the other chains.
  __m128i v[CHAINS / 2];
  for (std::size_t q = 0; q < CHAINS / 2; ++q) v[q] = _mm_load_si128(reinterpret_cast<const __m128i*>(&heads_[2 * q]));
  for (std::size_t p = 0; p < CHAINS; ++p) heads_[p] = BATCH_JUMP.apply(heads_[p]);

  // Two steps at a time, so that each store writes two successive states
  // of one chain.
  std::uint64_t* out = &states_[2];
  for (std::size_t i = 0; i < CHAIN_LENGTH; i += 2) {
    for (std::size_t q = 0; q < CHAINS / 2; ++q) {
      const __m128i a = step2(v[q]);
      const __m128i b = step2(a);
      v[q] = b;
      _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * q * CHAIN_LENGTH + i), _mm_unpacklo_epi64(a, b));
      _mm_store_si128(reinterpret_cast<__m128i*>(out + (2 * q + 1) * CHAIN_LENGTH + i), _mm_unpackhi_epi64(a, b));
    }
  }

  // The draws: the top 24 bits of each state, exact as float, times 2^-24.
  const __m128 scale = _mm_set1_ps(1.0f / 16777216.0f);
  for (std::size_t k = 0; k < BATCH; k += 4) {
    const __m128i lo = _mm_srli_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(out + k)), 40);
    const __m128i hi = _mm_srli_epi64(_mm_load_si128(reinterpret_cast<const __m128i*>(out + k + 2)), 40);
    const __m128 packed = _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
    _mm_store_ps(&draws_[k], _mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(packed)), scale));
  }
  taken_ = 0;
}

}  // namespace miravel

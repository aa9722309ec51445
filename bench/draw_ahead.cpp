// Cost per draw of the ambience generator: one xorshift64 step at a time
// against AmbienceDraws, raw and inside loops that filter every draw.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/ambience.h"
#include "audio/draw_ahead.h"

namespace miravel {
namespace {

constexpr int FRAMES = 4096;
constexpr std::uint64_t SEED = 0x192B07E3B1F82537ull;
float out[2 * FRAMES];

// Hands out draws one single step at a time, like a layer's own state.
struct Sequential {
  std::uint64_t x;
  explicit Sequential(std::uint64_t s) : x(s) {}
  float next() { return ambience_draw(x); }
};

// Raw throughput: every draw stored, nothing else.
template <class D>
void raw(benchmark::State& state) {
  D d(SEED);
  for (auto _ : state) {
    for (int i = 0; i < FRAMES; ++i) out[i] = d.next();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * FRAMES);
}

// One white draw into one one-pole filter per frame: the filter's own
// recurrence is a floor no generator can beat.
template <class D>
void one_filter(benchmark::State& state) {
  D d(SEED);
  float y = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < FRAMES; ++i) {
      y = 0.98f * y + 0.02f * (2.0f * d.next() - 1.0f);
      out[i] = y;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * FRAMES);
}

// Stereo frames of two noise colours: four white draws per frame, each into
// its own one-pole filter, as the pink and brown layers do.
template <class D>
void four_filters(benchmark::State& state) {
  D d(SEED);
  float y[4] = {};
  for (auto _ : state) {
    for (int i = 0; i < FRAMES; ++i) {
      for (int k = 0; k < 4; ++k) y[k] = 0.98f * y[k] + 0.02f * (2.0f * d.next() - 1.0f);
      out[2 * i] = y[0] + y[1];
      out[2 * i + 1] = y[2] + y[3];
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * FRAMES * 4);
}

// Starting a generator from a state: the chain starts, no batch yet.
void construct(benchmark::State& state) {
  std::uint64_t x = SEED;
  for (auto _ : state) {
    AmbienceDraws d(x);
    benchmark::DoNotOptimize(d);
    x += 1;
  }
}

// Starting a generator from a state and taking one draw (one batch).
void construct_and_draw(benchmark::State& state) {
  std::uint64_t x = SEED;
  for (auto _ : state) {
    AmbienceDraws d(x);
    benchmark::DoNotOptimize(d.next());
    x = d.state();
  }
}

BENCHMARK(raw<Sequential>);
BENCHMARK(raw<AmbienceDraws>);
BENCHMARK(one_filter<Sequential>);
BENCHMARK(one_filter<AmbienceDraws>);
BENCHMARK(four_filters<Sequential>);
BENCHMARK(four_filters<AmbienceDraws>);
BENCHMARK(construct);
BENCHMARK(construct_and_draw);

}  // namespace
}  // namespace miravel

BENCHMARK_MAIN();

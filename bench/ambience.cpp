// Cost of the ambience layers on their own, frame by frame. The counter
// "x_realtime" is seconds of audio rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/ambience.h"
#include "audio/synth_engine.h"
#include "support/ambience_caps.h"

#include <cstdint>
#include <memory>

namespace miravel {
namespace {

constexpr int FRAMES = 2048;

std::vector<AmbienceLayer> fresh_layers() {
  std::vector<AmbienceLayer> layers;
  for (std::size_t i = 0; i < AMBIENCE_LAYER_COUNT; ++i) layers.emplace_back(i);
  return layers;
}

// Layers render a stretch of 256 frames at a time, as in the engine.
void render_frames(std::vector<AmbienceLayer>& layers, unsigned first, unsigned last) {
  constexpr int STRETCH = 256;
  float sl[STRETCH], sr[STRETCH], a[STRETCH], b[STRETCH];
  for (int f = 0; f < FRAMES; f += STRETCH) {
    for (int i = 0; i < STRETCH; ++i) sl[i] = sr[i] = 0.0f;
    for (unsigned l = first; l <= last; ++l) {
      render_ambience_block(layers[l], l, a, b, STRETCH);
      for (int i = 0; i < STRETCH; ++i) {
        sl[i] += a[i];
        sr[i] += b[i];
      }
    }
    benchmark::DoNotOptimize(sl);
    benchmark::DoNotOptimize(sr);
  }
}

void set_rate(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES / 48000.0, benchmark::Counter::kIsRate);
}

void BM_EachLayer(benchmark::State& state) {
  const unsigned l = static_cast<unsigned>(state.range(0));
  auto layers = fresh_layers();
  // Past the thunder's first silent seconds and the first bird songs.
  for (int i = 0; i < 120; ++i) render_frames(layers, l, l);
  for (auto _ : state) render_frames(layers, l, l);
  set_rate(state);
}
BENCHMARK(BM_EachLayer)->DenseRange(1, 10);

void BM_AllTenLayers(benchmark::State& state) {
  auto layers = fresh_layers();
  for (int i = 0; i < 120; ++i) render_frames(layers, 1, 10);
  for (auto _ : state) render_frames(layers, 1, 10);
  set_rate(state);
}
BENCHMARK(BM_AllTenLayers);

void BM_AllTenLayersAtCaps(benchmark::State& state) {
  auto layers = fresh_layers();
  testing_support::fill_every_list_to_cap(layers);
  for (auto _ : state) render_frames(layers, 1, 10);
  set_rate(state);
}
BENCHMARK(BM_AllTenLayersAtCaps);

// The heaviest everyday load: two binaural carriers with wave modulation, all
// ten ambience layers and the breath cue with tone, noise and chimes.
AudioParams everything_on() {
  AudioParams p;
  p.music_on = true;
  p.music_mode = 0;
  p.modulation = 3;
  p.music_volume = 0.5f;
  p.ambience = 0x7FEu;
  p.ambience_volume = 0.6f;
  p.breath_on = true;
  p.breath_guide = 0;
  p.chime = true;
  p.breath_pattern = {4.0f, 2.0f, 6.0f, 0.0f};
  p.breath_volume = 0.6f;
  return p;
}

void run_engine(benchmark::State& state, const AudioParams& p, bool caps) {
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(2 * BLOCK_FRAMES);
  for (int i = 0; i < 240; ++i) engine->render_block(p, 0, 0, block.data(), block.size());
  if (caps) testing_support::fill_every_list_to_cap(engine->layers());
  for (auto _ : state) {
    engine->render_block(p, 0, 0, block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * BLOCK_FRAMES / 48000.0, benchmark::Counter::kIsRate);
  state.counters["voices"] = static_cast<double>(engine->strikes().size());
}

void BM_EngineEverythingOn(benchmark::State& state) { run_engine(state, everything_on(), false); }
BENCHMARK(BM_EngineEverythingOn);

// The same load without the ambience layers: tones, modulation, breath cue, mix.
void BM_EngineEverythingButAmbience(benchmark::State& state) {
  AudioParams p = everything_on();
  p.ambience = 0;
  run_engine(state, p, false);
}
BENCHMARK(BM_EngineEverythingButAmbience);

// Everything on, and every queue full: 24 long singing bowls (a strike every
// 0.3 s with the longest tail) and every drop and event list at its cap.
void BM_EngineEveryQueueAtCap(benchmark::State& state) {
  AudioParams p = everything_on();
  p.effects_on = true;
  p.effect_sound = 1;
  p.effect_interval = 0.3f;
  p.tail = 4.0f;
  p.effect_volume = 0.5f;
  run_engine(state, p, true);
}
BENCHMARK(BM_EngineEveryQueueAtCap);

}  // namespace
}  // namespace miravel

BENCHMARK_MAIN();

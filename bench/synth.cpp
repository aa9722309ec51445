// Real-time factor of the synthesizer: seconds of audio rendered per CPU second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "audio/synth_engine.h"

namespace {

using miravel::AudioParams;
using miravel::BLOCK_FRAMES;
using miravel::SynthEngine;

AudioParams binaural() {
  AudioParams p;
  p.music_on = true;
  p.music_mode = 0;
  p.carrier_hz = 200.0f;
  p.carrier2_hz = 0.0f;
  p.beat_hz = 10.0f;
  p.music_volume = 0.8f;
  return p;
}

// Renders `warm_blocks` first (gains settle, queues fill), then measures.
void run(benchmark::State& state, const AudioParams& p, int warm_blocks, std::uint32_t strikes = 0) {
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(2 * BLOCK_FRAMES);
  for (int i = 0; i < warm_blocks; ++i) engine->render_block(p, strikes, 0, block.data(), block.size());
  std::int64_t frames = 0;
  for (auto _ : state) {
    engine->render_block(p, strikes, 0, block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
    frames += BLOCK_FRAMES;
  }
  state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
  state.counters["voices"] = static_cast<double>(engine->strikes().size());
}

void BM_BinauralTone(benchmark::State& state) { run(state, binaural(), 200); }

void BM_BinauralWithPinkNoise(benchmark::State& state) {
  AudioParams p = binaural();
  p.ambience = 1u << 1;
  p.ambience_volume = 0.5f;
  run(state, p, 200);
}

void BM_ModulatedTonesWithBowl(benchmark::State& state) {
  AudioParams p = binaural();
  p.carrier2_hz = 300.0f;
  p.modulation = 3;
  p.effects_on = true;
  p.effect_sound = 1;
  p.effect_interval = 10.0f;
  run(state, p, 200);
}

// 24 long singing bowls sounding at once: strikes every 0.3 s with the longest tail.
void BM_WorstCaseBowls(benchmark::State& state) {
  AudioParams p;
  p.effects_on = true;
  p.effect_sound = 1;
  p.effect_interval = 0.3f;
  p.tail = 4.0f;
  p.effect_volume = 0.5f;
  run(state, p, 24 * 8);
}

// The same load when no two voices share a waveform: each strike has its own
// tail, so only a few voices can use a shared table and the rest are computed.
void BM_WorstCaseBowlsDistinctTails(benchmark::State& state) {
  AudioParams p;
  p.effect_sound = 1;
  p.effect_volume = 0.5f;
  auto engine = std::make_unique<SynthEngine>();
  std::vector<std::int16_t> block(2 * BLOCK_FRAMES);
  std::uint32_t strikes = 0;
  std::int64_t n = 0;
  auto step = [&] {
    if (n % 7 == 0) {  // a test strike about every 0.3 s
      ++strikes;
      p.tail = 3.0f + 0.01f * static_cast<float>(strikes % 100);
    }
    engine->render_block(p, strikes, 0, block.data(), block.size());
    ++n;
  };
  for (int i = 0; i < 24 * 8; ++i) step();
  std::int64_t frames = 0;
  for (auto _ : state) {
    step();
    benchmark::DoNotOptimize(block.data());
    frames += BLOCK_FRAMES;
  }
  state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
  state.counters["voices"] = static_cast<double>(engine->strikes().size());
}

}  // namespace

BENCHMARK(BM_BinauralTone)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_BinauralWithPinkNoise)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ModulatedTonesWithBowl)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_WorstCaseBowls)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_WorstCaseBowlsDistinctTails)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_MAIN();

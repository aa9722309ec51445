// Cost of the ambience layers on their own, frame by frame. The counter
// "x_realtime" is seconds of audio rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/ambience.h"
#include "audio/synth_engine.h"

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
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * FRAMES / 48000.0, benchmark::Counter::kIsRate);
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

// Every drop and event list full: drops that never fade, events that never
// end; birds and frogs (no cap) with twelve sounding notes each, more than
// overlapping songs and croak groups ever hold.
void fill_to_caps(std::vector<AmbienceLayer>& layers) {
    for (std::size_t i = 0; i < RAIN_DROP_CAP; ++i)
        layers[AMBIENCE_RAIN].drops.push_back({2000.0f + 50.0f * i, 0, 0.0f, 0.02f, 0.5f});
    for (std::size_t i = 0; i < HEAVY_RAIN_DROP_CAP; ++i)
        layers[AMBIENCE_HEAVY_RAIN].drops.push_back({1500.0f + 10.0f * i, 0, 0.0f, 0.01f, 0.3f});
    for (std::size_t i = 0; i < STREAM_EVENT_CAP; ++i)
        layers[AMBIENCE_STREAM].events.push_back(
            {0, 0, 4000000000u, 400.0f, 400.0f, 0.0f, 0.01f, 0.5f, 0.0f, EVENT_BUBBLE});
    for (int i = 0; i < 12; ++i) {
        layers[AMBIENCE_BIRDS].events.push_back(
            {0, 0, 4000000000u, 3000.0f, 3500.0f, 30.0f, 0.1f, 0.4f, 0.0f, EVENT_CHIRP});
        layers[AMBIENCE_FROGS].events.push_back(
            {0, 0, 4000000000u, 200.0f, 200.0f, 20.0f, 0.1f, 0.6f, 0.0f, EVENT_CROAK});
    }
    layers[AMBIENCE_THUNDER].countdown = 0.0;
}

void BM_AllTenLayersAtCaps(benchmark::State& state) {
    auto layers = fresh_layers();
    fill_to_caps(layers);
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
    if (caps) fill_to_caps(engine->layers());
    for (auto _ : state) {
        engine->render_block(p, 0, 0, block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * BLOCK_FRAMES / 48000.0, benchmark::Counter::kIsRate);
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

} // namespace
} // namespace miravel

BENCHMARK_MAIN();

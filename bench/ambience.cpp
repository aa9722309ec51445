// Cost of the ambience layers on their own, frame by frame. The counter
// "x_realtime" is seconds of audio rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/ambience.h"

namespace miravel {
namespace {

constexpr int FRAMES = 2048;

std::vector<AmbienceLayer> fresh_layers() {
    std::vector<AmbienceLayer> layers;
    for (std::size_t i = 0; i < AMBIENCE_LAYER_COUNT; ++i) layers.emplace_back(i);
    return layers;
}

void render_frames(std::vector<AmbienceLayer>& layers, unsigned first, unsigned last) {
    for (int f = 0; f < FRAMES; ++f) {
        float sl = 0.0f, sr = 0.0f;
        for (unsigned l = first; l <= last; ++l) {
            float a, b;
            render_ambience_frame(layers[l], l, a, b);
            sl += a;
            sr += b;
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

} // namespace
} // namespace miravel

BENCHMARK_MAIN();

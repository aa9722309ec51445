// Loading a camera-sized exit picture: a 6000 × 4000 JPEG, the whole
// load_exit_picture (read, Huffman-table check, decode, shrink to 2560 × 1707,
// RGBA) against stb_image's plain decode of the same file.
//   build/bench_exit_picture_load [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "exitview/exit_loader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#include <stb/stb_image_write.h>

namespace {

// Builds the test picture once per process, through a static local set by the lambda; both
// benchmarks share the returned path.
const std::string& picture_path() {
  static const std::string path = [] {
    const std::string p = "/tmp/miravel-bench-6000x4000.jpg";
    // A file already at the path is reused as it stands, so the 6000 × 4000 encode runs only when
    // the file is absent.
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
      std::fclose(f);
      return p;
    }
    // A photograph-like picture: smooth sky and hills with fine texture, so the
    // entropy-coded data is of camera size (a few MB at quality 90).
    const int w = 6000, h = 4000;
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    std::uint32_t s = 1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // One linear congruential step: unsigned arithmetic wraps modulo 2^32, and the fixed start
        // of 1 makes every generated file the same.
        s = s * 1664525u + 1013904223u;
        const float fx = x / static_cast<float>(w), fy = y / static_cast<float>(h);
        const float hill = 0.55f + 0.1f * std::sin(fx * 17.0f) + 0.05f * std::sin(fx * 61.0f);
        // The top eight bits give 0 … 255, so n lies in −0.5 … 0.5; for example, s >> 24 = 255
        // gives n = 0.5.
        const float n = static_cast<float>(s >> 24) / 255.0f - 0.5f;
        unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
        // The hill line stays within 0.40 … 0.70 of the height, and rows above it are sky. With n
        // in its range, each channel stays within 0 … 255 before the cast; the sky's blue, for
        // example, reaches at most 230 + 6 = 236.
        if (fy < hill) {
          p[0] = static_cast<unsigned char>(110 + 90 * fy + 12 * n);
          p[1] = static_cast<unsigned char>(160 + 60 * fy + 12 * n);
          p[2] = static_cast<unsigned char>(230 - 20 * fy + 12 * n);
        } else {
          p[0] = static_cast<unsigned char>(60 + 40 * fx + 50 * n);
          p[1] = static_cast<unsigned char>(100 + 30 * std::sin(fy * 40.0f) + 50 * n);
          p[2] = static_cast<unsigned char>(60 + 40 * n);
        }
      }
    stbi_write_jpg(p.c_str(), w, h, 3, px.data(), 90);
    return p;
  }();
  return path;
}

void BM_WholeLoad(benchmark::State& state) {
  const std::string& path = picture_path();
  for (auto _ : state) {
    miravel::ExitPictureResult r = miravel::load_exit_picture(path);
    // A failed load holds the error string in the variant, and that string becomes the skip
    // message.
    if (!std::holds_alternative<miravel::gui::RgbaImage>(r)) state.SkipWithError(std::get<std::string>(r).c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_StbPlainDecode(benchmark::State& state) {
  const std::string& path = picture_path();
  // The channel count stbi_load converts to: 4 matches the RGBA the whole load produces, and 3 is
  // the file's own.
  const int channels = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, channels);
    if (!p) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(p);
    stbi_image_free(p);
  }
}

BENCHMARK(BM_StbPlainDecode)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

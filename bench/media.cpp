// The user's own sound files: what opening one costs the UI thread, and how
// fast the decoding thread decodes and resamples (to 48 kHz stereo).
// Test files are made with ffmpeg on first use in /tmp/miravel_bench_media.
//   taskset -c 2 build/bench_media
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/mci_media.h"
#include "platform/media_decoder.h"

namespace {

namespace fs = std::filesystem;
using miravel::platform::MediaDecoder;

const fs::path DIR = "/tmp/miravel_bench_media";

bool make(const fs::path& file, const std::string& ffmpeg_args) {
  if (fs::exists(file)) return true;
  fs::create_directories(DIR);
  const std::string cmd = "ffmpeg -v error -y " + ffmpeg_args + " '" + file.string() + ".part" +
                          fs::path(file).extension().string() + "' && mv '" + file.string() + ".part" +
                          fs::path(file).extension().string() + "' '" + file.string() + "'";
  return std::system(cmd.c_str()) == 0 && fs::exists(file);
}

// A 10-minute stereo MP3 (music-like: two tones and noise) with a 3 MB cover picture.
fs::path long_mp3() {
  const fs::path cover = DIR / "cover.png";
  make(cover,
       "-f lavfi -i \"nullsrc=s=1448x1448,geq=r='random(1)*255':g='random(2)*255':b='random(3)*255'\" "
       "-frames:v 1");
  const fs::path f = DIR / "long_cover.mp3";
  make(f, "-f lavfi -i \"sine=f=440:d=600,aformat=channel_layouts=mono\" -f lavfi -i \"anoisesrc=d=600:a=0.05\" -i '" +
              cover.string() +
              "' -filter_complex \"[0][1]amerge=inputs=2[a]\" -map \"[a]\" -map 2 -c:a libmp3lame -b:a 192k -ar 44100 "
              "-c:v copy -id3v2_version 3 -metadata:s:v comment=\"Cover (front)\"");
  return f;
}

// One minute of stereo music-like sound at 44.1 kHz in `ext`.
fs::path minute(const std::string& ext, const std::string& codec) {
  const fs::path f = DIR / ("minute." + ext);
  make(f,
       "-f lavfi -i \"sine=f=440:d=60\" -f lavfi -i \"anoisesrc=d=60:a=0.05\" -filter_complex "
       "\"[0][1]amerge=inputs=2[a]\" -map \"[a]\" -ar 44100 " +
           codec);
  return f;
}

void BM_OpenLongMp3WithCover(benchmark::State& state) {
  const fs::path f = long_mp3();
  if (!fs::exists(f) || fs::file_size(DIR / "cover.png") < 3'000'000) {
    state.SkipWithError("could not make the test file with ffmpeg");
    return;
  }
  for (auto _ : state) {
    auto d = MediaDecoder::open(f.string());
    if (!d) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(f)) / 1e6;
}
BENCHMARK(BM_OpenLongMp3WithCover)->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole open command as the UI thread runs it (parse, open, the player's
// thread started), with an output that plays nothing.
class NoOutputs final : public miravel::platform::PcmOutputs {
 public:
  std::unique_ptr<miravel::platform::PcmSink> open(std::string_view, miravel::platform::PcmSource&) override {
    return nullptr;
  }
};

void BM_OpenCommandLongMp3WithCover(benchmark::State& state) {
  const fs::path f = long_mp3();
  auto layer = miravel::platform::make_media_layer(std::make_shared<NoOutputs>());
  const std::string open = "open \"" + f.string() + "\" type mpegvideo alias mvbgm";
  for (auto _ : state) {
    if (layer->send(open) != 0) state.SkipWithError("open failed");
    state.PauseTiming();
    layer->send("close mvbgm");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenCommandLongMp3WithCover)->Unit(benchmark::kMillisecond)->Iterations(20);

// Decoding and resampling a minute of sound; the counter is seconds of sound
// per second of work (the real-time factor).
void decode_minute(benchmark::State& state, const fs::path& f) {
  if (!fs::exists(f)) {
    state.SkipWithError("could not make the test file with ffmpeg");
    return;
  }
  std::vector<float> out;
  out.reserve(1 << 16);
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = MediaDecoder::open(f.string());
    state.ResumeTiming();
    std::size_t frames = 0;
    for (;;) {
      out.clear();
      const auto step = d->decode_some(out);
      frames += out.size() / 2;
      if (step != MediaDecoder::Step::More) break;
    }
    seconds += static_cast<double>(frames) / miravel::platform::MEDIA_RATE;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_DecodeMp3(benchmark::State& state) { decode_minute(state, minute("mp3", "-c:a libmp3lame -b:a 192k")); }
void BM_DecodeFlac(benchmark::State& state) { decode_minute(state, minute("flac", "-c:a flac")); }
void BM_DecodeAac(benchmark::State& state) { decode_minute(state, minute("m4a", "-c:a aac -b:a 160k")); }
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAac)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

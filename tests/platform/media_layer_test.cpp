// The media command layer with a test sink in place of the sound device: the
// test pulls the output at its own pace and measures it.
#include "platform/mci_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/media_decoder.h"
#include "platform/process.h"
#include "platform/thread_stops.h"

namespace miravel::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// --- Test files ------------------------------------------------------------------

struct WavHeader {
  std::uint32_t rate = 44100;
  std::uint16_t channels = 1;
};

void write_wav(const fs::path& path, const std::vector<std::int16_t>& samples, WavHeader h = {}) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(h.channels);
  u32(h.rate);
  u32(h.rate * h.channels * 2);
  u16(static_cast<std::uint16_t>(h.channels * 2));
  u16(16);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// A float WAV (32 or 64 bits a sample) at 48 kHz stereo whose every sample
// is `value`.
void write_float_wav(const fs::path& path, double value, std::size_t frames, int bits = 32) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t sample = bits / 8;
  const auto bytes = static_cast<std::uint32_t>(frames * 2 * sample);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(2);
  u32(48000);
  u32(48000 * 2 * sample);
  u16(static_cast<std::uint16_t>(2 * sample));
  u16(static_cast<std::uint16_t>(bits));
  f.write("data", 4);
  u32(bytes);
  const float narrow = static_cast<float>(value);
  const char* one = bits == 64 ? reinterpret_cast<const char*>(&value) : reinterpret_cast<const char*>(&narrow);
  for (std::size_t i = 0; i < 2 * frames; ++i) f.write(one, sample);
}

// A mono sine at 44.1 kHz: `silent` seconds of silence first, then `seconds` of tone.
std::vector<std::int16_t> sine_44k(double hz, double amplitude, double seconds, double silent = 0.0) {
  std::vector<std::int16_t> s;
  const auto quiet = static_cast<std::size_t>(silent * 44100.0 + 0.5);
  const auto n = static_cast<std::size_t>(seconds * 44100.0 + 0.5);
  s.assign(quiet, 0);
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(static_cast<std::int16_t>(
        std::lrint(32767.0 * amplitude * std::sin(2.0 * std::numbers::pi * hz * i / 44100.0))));
  }
  return s;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/miravel_media_XXXXXX";
    dir_ = ::mkdtemp(tmpl) ? fs::path(tmpl) : fs::path();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// --- Test sink ---------------------------------------------------------------------

class TestOutputs final : public PcmOutputs {
 public:
  class Sink final : public PcmSink {
   public:
    Sink(TestOutputs& o, std::string alias, PcmSource& s) : outputs_(o), alias_(std::move(alias)), source(s) {}
    ~Sink() override {
      std::lock_guard lock(outputs_.m_);
      outputs_.sinks_.erase(alias_);
    }

   private:
    TestOutputs& outputs_;
    std::string alias_;

   public:
    PcmSource& source;
  };

  // Run inside prepare and open when set, as a library inside them might
  // (wait, or call exit()).
  std::function<void()> on_prepare;
  std::function<void(std::string_view alias)> on_open;

  void prepare() override {
    if (on_prepare) on_prepare();
  }

  std::unique_ptr<PcmSink> open(std::string_view alias, PcmSource& source) override {
    if (on_open) on_open(alias);
    auto sink = std::make_unique<Sink>(*this, std::string(alias), source);
    std::lock_guard lock(m_);
    sinks_[std::string(alias)] = sink.get();
    ++opened_;
    return sink;
  }

  // The next `frames` frames of `alias`'s output as left/right in -1..1,
  // waiting (as a real-time device would not) until the decoder has them.
  // Empty when the output does not exist (any more).
  struct Stereo {
    std::vector<float> left, right;
  };
  Stereo pull(const std::string& alias, std::size_t frames) {
    Stereo out;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::vector<std::int16_t> block;
    while (out.left.size() < frames && Clock::now() < deadline) {
      std::unique_lock lock(m_);
      auto it = sinks_.find(alias);
      if (it == sinks_.end()) {
        if (opened_ > 0) return out;  // it existed and is gone
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const std::size_t n = std::min<std::size_t>(256, frames - out.left.size());
      if (!it->second->source.ready(n)) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      block.assign(2 * n, 0);
      it->second->source.fill(block);
      for (std::size_t i = 0; i < n; ++i) {
        out.left.push_back(block[2 * i] / 32768.0f);
        out.right.push_back(block[2 * i + 1] / 32768.0f);
      }
    }
    return out;
  }

  bool has_sink(const std::string& alias) {
    std::lock_guard lock(m_);
    return sinks_.count(alias) != 0;
  }

  // The loudest of the next `frames` frames of `alias`'s output (left ear),
  // -1 when it has no output.
  double loudest(const std::string& alias, std::size_t frames) {
    std::lock_guard lock(m_);
    auto it = sinks_.find(alias);
    if (it == sinks_.end()) return -1.0;
    std::vector<std::int16_t> block(2 * frames, 0);
    it->second->source.fill(block);
    double p = 0.0;
    for (std::size_t i = 0; i < frames; ++i) p = std::max(p, std::fabs(block[2 * i] / 32768.0));
    return p;
  }

 private:
  std::mutex m_;
  std::map<std::string, Sink*> sinks_;
  int opened_ = 0;
};

struct Fixture {
  std::shared_ptr<TestOutputs> outputs = std::make_shared<TestOutputs>();
  std::unique_ptr<MciLayer> layer = make_media_layer(outputs);
  std::uint32_t send(const std::string& c) { return layer->send(c); }
  std::uint32_t open(const std::string& path, const std::string& alias = "a") {
    return send("open \"" + path + "\" type mpegvideo alias " + alias);
  }
};

// --- Measures ------------------------------------------------------------------------

double amplitude_at(const std::vector<float>& x, std::size_t from, std::size_t count, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / 48000.0;
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    re += x[from + i] * std::cos(w * static_cast<double>(i));
    im += x[from + i] * std::sin(w * static_cast<double>(i));
  }
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

double peak(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double p = 0.0;
  for (std::size_t i = from; i < from + count && i < x.size(); ++i)
    p = std::max(p, static_cast<double>(std::fabs(x[i])));
  return p;
}

// Largest step between neighbouring samples: a sine of amplitude A at f Hz
// moves at most 2 pi f A / 48000 per sample; a click moves much more.
double largest_step(const std::vector<float>& x, std::size_t from, std::size_t count) {
  double s = 0.0;
  for (std::size_t i = from + 1; i < from + count && i < x.size(); ++i)
    s = std::max(s, static_cast<double>(std::fabs(x[i] - x[i - 1])));
  return s;
}

// --- Tests ---------------------------------------------------------------------------

TEST(MediaLayer, MonoAt44kComesOutAt48kStereoAtTheSamePitchAndLevel) {
  TempDir dir;
  write_wav(dir / "tone.wav", sine_44k(1000.0, 0.5, 0.5));
  Fixture f;
  ASSERT_EQ(f.open(dir / "tone.wav"), 0u);
  EXPECT_EQ(f.send("setaudio a volume to 1000"), 0u);
  EXPECT_EQ(f.send("play a from 0"), 0u);
  const auto s = f.outputs->pull("a", 30000);
  ASSERT_EQ(s.left.size(), 30000u);
  EXPECT_EQ(s.left, s.right);  // mono in both ears
  EXPECT_NEAR(amplitude_at(s.left, 4800, 9600, 1000.0), 0.5, 0.01);
  EXPECT_LT(amplitude_at(s.left, 4800, 9600, 1000.0 * 48000.0 / 44100.0), 0.01);  // not played at the wrong rate
  // Half a second of sound at 48 kHz, then silence.
  EXPECT_GT(peak(s.left, 23700, 200), 0.3);
  EXPECT_EQ(peak(s.left, 24100, 5900), 0.0);
  // The start fades in over about 5 ms instead of jumping.
  EXPECT_LT(largest_step(s.left, 0, 480), 2.0 * std::numbers::pi * 1000.0 * 0.5 / 48000.0 * 1.2);
}

TEST(MediaLayer, RepeatLeavesNoGap) {
  TempDir dir;
  write_wav(dir / "loop.wav", sine_44k(1000.0, 0.5, 0.25));  // 250 whole periods
  Fixture f;
  ASSERT_EQ(f.open(dir / "loop.wav"), 0u);
  f.send("setaudio a volume to 1000");
  f.send("play a repeat");
  const auto s = f.outputs->pull("a", 60000);  // 1.25 s: four joins
  ASSERT_EQ(s.left.size(), 60000u);
  double lowest = 1.0;
  for (std::size_t at = 480; at + 48 <= s.left.size(); at += 48) lowest = std::min(lowest, peak(s.left, at, 48));
  EXPECT_GT(lowest, 0.45);  // every millisecond holds the tone
  EXPECT_LT(largest_step(s.left, 480, 59000), 2.0 * std::numbers::pi * 1000.0 * 0.5 / 48000.0 * 1.2);
}

TEST(MediaLayer, FromZeroRestartsFromAnyStateWithoutAClick) {
  TempDir dir;
  // 0.1 s of silence, then 0.3 s of tone: after a restart the silence comes first.
  write_wav(dir / "late.wav", sine_44k(500.0, 0.5, 0.3, 0.1));
  Fixture f;
  ASSERT_EQ(f.open(dir / "late.wav"), 0u);
  f.send("play a from 0");
  auto s = f.outputs->pull("a", 9624);  // 0.2 s: in the tone, at a crest
  EXPECT_GT(peak(s.left, 7200, 2400), 0.45);
  EXPECT_GT(std::fabs(s.left.back()), 0.45);
  const float before = s.left.back();
  f.send("play a from 0");
  s = f.outputs->pull("a", 9600);
  s.left.insert(s.left.begin(), before);
  const double sine_step = 2.0 * std::numbers::pi * 500.0 * 0.5 / 48000.0;
  EXPECT_LT(largest_step(s.left, 0, 480), sine_step * 1.2);  // faded out, no jump to silence
  EXPECT_GT(peak(s.left, 0, 120), 0.02);
  EXPECT_EQ(peak(s.left, 241, 4500), 0.0);  // then the file's silent start
  EXPECT_GT(peak(s.left, 5200, 4400), 0.45);
  // Played to its end, then again from the start.
  s = f.outputs->pull("a", 24000);
  EXPECT_EQ(peak(s.left, 14000, 10000), 0.0);
  f.send("play a from 0");
  s = f.outputs->pull("a", 9600);
  EXPECT_EQ(peak(s.left, 0, 4700), 0.0);
  EXPECT_GT(peak(s.left, 5200, 4400), 0.45);
}

TEST(MediaLayer, VolumeFollowsTheSquareLawAndGlides) {
  TempDir dir;
  write_wav(dir / "loop.wav", sine_44k(1000.0, 0.5, 0.25));
  Fixture f;
  ASSERT_EQ(f.open(dir / "loop.wav"), 0u);
  f.send("setaudio a volume to 500");  // before playing: taken at once
  f.send("play a repeat");
  auto s = f.outputs->pull("a", 4800);
  EXPECT_NEAR(amplitude_at(s.left, 960, 3840, 1000.0), 0.5 * 0.25, 0.003);
  f.send("setaudio a volume to 1000");
  s = f.outputs->pull("a", 4800);
  EXPECT_NEAR(amplitude_at(s.left, 960, 3840, 1000.0), 0.5, 0.01);
  // From a quarter to full over about 10 ms: no sudden jump.
  EXPECT_LT(peak(s.left, 0, 48), 0.2);
  EXPECT_LT(largest_step(s.left, 0, 960), 2.0 * std::numbers::pi * 1000.0 * 0.5 / 48000.0 * 1.3);
  f.send("setaudio a volume to 0");
  s = f.outputs->pull("a", 2400);
  EXPECT_EQ(peak(s.left, 600, 1800), 0.0);
}

// NaN x volume stays NaN and used to come out at full scale even at volume 0;
// a corrupt frame's huge peaks must be limited before the volume, not after.
TEST(MediaLayer, SamplesNotFiniteOrPastFullScaleAreSilencedOrLimited) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    double value;
    int volume;
    float expected;  // every sample once the 5 ms fade-in is over
    int bits = 32;   // of a sample in the file
  };
  const Case cases[] = {
      {"NaN", nan, 0, 0.0f},
      {"NaN", nan, 1000, 0.0f},
      {"+inf", inf, 0, 0.0f},
      {"+inf", inf, 1000, 0.0f},
      {"-inf", -inf, 0, 0.0f},
      {"-inf", -inf, 1000, 0.0f},
      {"2e5", 2e5f, 0, 0.0f},
      {"2e5", 2e5f, 1000, 32767.0f / 32768.0f},
      {"-2e5", -2e5f, 1000, -1.0f},
      {"2e5", 2e5f, 500, 0.25f},
      {"-1e300 (64 bits)", -1e300, 1000, -1.0f, 64},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at volume " + std::to_string(c.volume));
    const std::string path = dir / (std::string("v") + std::to_string(&c - cases) + ".wav");
    write_float_wav(path, c.value, 4800, c.bits);
    Fixture f;
    ASSERT_EQ(f.open(path), 0u);
    f.send("setaudio a volume to " + std::to_string(c.volume));
    f.send("play a from 0");
    const auto s = f.outputs->pull("a", 4000);
    ASSERT_EQ(s.left.size(), 4000u);
    std::size_t louder = 0, off = 0;
    for (std::size_t i = 0; i < s.left.size(); ++i) {
      for (const float v : {s.left[i], s.right[i]}) {
        if (std::fabs(v) > std::fabs(c.expected)) ++louder;
        if (i >= 240 && v != c.expected) ++off;
      }
    }
    EXPECT_EQ(louder, 0u) << "first sample " << s.left[0];
    EXPECT_EQ(off, 0u) << "last sample " << s.left.back();
  }
}

TEST(MediaLayer, CloseStopsAtOnceAndFreesTheOutput) {
  TempDir dir;
  write_wav(dir / "loop.wav", sine_44k(1000.0, 0.5, 0.25));
  Fixture f;
  ASSERT_EQ(f.open(dir / "loop.wav"), 0u);
  f.send("play a repeat");
  auto s = f.outputs->pull("a", 4812);  // ends at a crest
  EXPECT_GT(peak(s.left, 2400, 2400), 0.45);
  EXPECT_GT(std::fabs(s.left.back()), 0.45);
  const auto t0 = Clock::now();
  EXPECT_EQ(f.send("close a"), 0u);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(20));  // the UI thread does not wait for it
  const float before = s.left.back();
  s = f.outputs->pull("a", 480);
  ASSERT_EQ(s.left.size(), 480u);  // the output lives on for the fade-out
  s.left.insert(s.left.begin(), before);
  EXPECT_LT(largest_step(s.left, 0, s.left.size()), 2.0 * std::numbers::pi * 1000.0 * 0.5 / 48000.0 * 1.2);
  EXPECT_GT(peak(s.left, 0, 120), 0.05);
  EXPECT_EQ(peak(s.left, 241, 240), 0.0);
  for (int i = 0; i < 1000 && f.outputs->has_sink("a"); ++i) {
    f.outputs->pull("a", 256);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(f.outputs->has_sink("a"));
  // The alias is free again; commands for it fail until it is opened anew.
  EXPECT_NE(f.send("play a repeat"), 0u);
  EXPECT_NE(f.send("close a"), 0u);
  EXPECT_EQ(f.open(dir / "loop.wav"), 0u);
}

TEST(MediaLayer, OnlyTheFiveCommandFormsAreUnderstood) {
  TempDir dir;
  write_wav(dir / "t.wav", sine_44k(1000.0, 0.5, 0.1));
  Fixture f;
  ASSERT_EQ(f.open(dir / "t.wav", "mvfx"), 0u);
  for (const char* good :
       {"setaudio mvfx volume to 0", "setaudio mvfx volume to 1000", "play mvfx from 0", "play mvfx repeat"}) {
    EXPECT_EQ(f.send(good), 0u) << good;
  }
  const std::string path = dir / "t.wav";
  for (const std::string& bad :
       std::vector<std::string>{"",
                                "close",
                                "close ",
                                "Close mvfx",
                                "close mvfx now",
                                "play mvfx",
                                "play mvfx from 1",
                                "play mvfx  repeat",
                                "play mvfx repeat ",
                                "setaudio mvfx volume to 1001",
                                "setaudio mvfx volume to -1",
                                "setaudio mvfx volume to 5.5",
                                "setaudio mvfx volume to",
                                "setaudio mvfx volume 500",
                                "status mvfx mode",
                                "stop mvfx",
                                "open \"" + path + "\" type waveaudio alias b",
                                "open \"" + path + "\" type mpegvideo alias b extra",
                                "open \"" + path + "\" type mpegvideo alias ",
                                "open \"" + path + "\" alias b",
                                "open " + path + " type mpegvideo alias b",
                                "open \"" + path + "\" type mpegvideo alias mvfx",  // already open
                                "play other repeat",
                                "setaudio other volume to 5",
                                "close other"}) {
    EXPECT_NE(f.send(bad), 0u) << bad;
  }
  EXPECT_EQ(f.send("close mvfx"), 0u);
}

TEST(MediaDecoder, RefusesWhatIsNotALocalSoundFileWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir / "pipe.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "folder.mp3");
  std::ofstream(dir / "notes.mp3") << "just some text, not a sound file at all\n";
  std::ofstream(dir / "list.mp3") << "#EXTM3U\n#EXTINF:1,x\n" << (dir / "t.wav") << "\n";
  std::ofstream(dir / "hls.mp3") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/a.ts\n";
  std::ofstream(dir / "concat.mp3") << "ffconcat version 1.0\nfile '" << (dir / "t.wav") << "'\n";
  write_wav(dir / "t.wav", sine_44k(1000.0, 0.5, 0.1));
  write_wav(dir / "no_rate.wav", sine_44k(1000.0, 0.5, 0.1), WavHeader{0, 1});
  write_wav(dir / "nine.wav", std::vector<std::int16_t>(9 * 4410, 0), WavHeader{44100, 9});
  write_wav(dir / "eight.wav", std::vector<std::int16_t>(8 * 4410, 0), WavHeader{44100, 8});
  for (const std::string& path :
       {fifo, dir / "folder.mp3", dir / "missing.mp3", dir / "notes.mp3", dir / "list.mp3", dir / "hls.mp3",
        dir / "concat.mp3", dir / "no_rate.wav", dir / "nine.wav", std::string("/dev/zero"), std::string("/dev/null"),
        std::string("http://127.0.0.1:9/a.mp3"), "file:" + (dir / "t.wav"), std::string("")}) {
    const auto t0 = Clock::now();
    std::string why;
    EXPECT_EQ(MediaDecoder::open(path, &why), nullptr) << path;
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1)) << path;
  }
  EXPECT_NE(MediaDecoder::open(dir / "t.wav"), nullptr);
  EXPECT_NE(MediaDecoder::open(dir / "eight.wav"), nullptr);
  // The layer answers such an open with an error too, and the player counts it failed.
  Fixture f;
  EXPECT_NE(f.open(fifo), 0u);
  EXPECT_NE(f.open(dir / "t.wav\nx"), 0u);
}

TEST(MediaDecoder, SurroundIsMixedDownToTwoEars) {
  TempDir dir;
  // Six channels, the tone only in the front left one.
  std::vector<std::int16_t> six;
  const auto mono = sine_44k(1000.0, 0.5, 0.2);
  for (const std::int16_t v : mono) {
    six.push_back(v);
    for (int c = 1; c < 6; ++c) six.push_back(0);
  }
  write_wav(dir / "six.wav", six, WavHeader{44100, 6});
  auto d = MediaDecoder::open(dir / "six.wav");
  ASSERT_NE(d, nullptr);
  std::vector<float> out;
  while (d->decode_some(out) == MediaDecoder::Step::More) {
  }
  d->drain(out);
  std::vector<float> left, right;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    left.push_back(out[i]);
    right.push_back(out[i + 1]);
  }
  ASSERT_GT(left.size(), 9000u);
  EXPECT_GT(amplitude_at(left, 2400, 4800, 1000.0), 0.1);
  EXPECT_LT(amplitude_at(right, 2400, 4800, 1000.0), 0.01);

  // The same tone at half scale in all six channels: the mix of front, centre
  // and surround must not go past full scale in either ear.
  std::vector<std::int16_t> loud;
  for (const std::int16_t v : mono)
    for (int c = 0; c < 6; ++c) loud.push_back(v);
  write_wav(dir / "loud.wav", loud, WavHeader{44100, 6});
  d = MediaDecoder::open(dir / "loud.wav");
  ASSERT_NE(d, nullptr);
  out.clear();
  while (d->decode_some(out) == MediaDecoder::Step::More) {
  }
  d->drain(out);
  float peak = 0.0f;
  for (const float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.3f);
}

// --- The process ending through exit() -----------------------------------------------
//
// Each case runs in a process of its own that ends through exit() the way the
// program's does: the stop hooks first, then the library's exit. The cases
// play through a lasting layer, whose players the hooks stop.

// A gate a thread waits at until it is opened.
class Gate {
 public:
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(m_);
    arrived_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  void wait_for_arrival() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return arrived_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  bool arrived_ = false;
};

// What the stand-in for the library's exit finds wrong.
constexpr int PLAYER_NOT_STOPPED = 20;
// Said by the stand-in when the hooks stopped everything (the process did
// not end at once with a thread left running).
constexpr int LIBRARY_EXIT = 30;

// Set by each case before it calls exit().
std::shared_ptr<TestOutputs> ending_outputs;
std::string ending_folder;
std::string other_alias;

// As the C library's exit() would go on, after the hooks: the other
// player's output must have been stopped by then.
void library_exit_checks(int status) {
  std::error_code ec;
  fs::remove_all(ending_folder, ec);
  if (!other_alias.empty() && ending_outputs->has_sink(other_alias)) std::_Exit(PLAYER_NOT_STOPPED);
  std::_Exit(status + LIBRARY_EXIT);
}

// A case gives up after this long, so that a hang fails instead of waiting
// for the test's own time limit.
void give_up_later() { alarm(60); }

// A playing player "x" on a lasting layer, with a tone file for more.
MciLayer& layer_with_a_player(const std::string& tone) {
  give_up_later();
  char tmpl[] = "/tmp/miravel_media_ending_XXXXXX";
  ending_folder = ::mkdtemp(tmpl) ? tmpl : "/tmp";
  write_wav(ending_folder + "/" + tone, sine_44k(1000.0, 0.5, 5.0));
  ending_outputs = std::make_shared<TestOutputs>();
  MciLayer& layer = make_lasting_media_layer(ending_outputs);
  other_alias = "x";
  if (layer.send("open \"" + ending_folder + "/" + tone + "\" type mpegvideo alias x") != 0) std::_Exit(40);
  layer.send("play x repeat");
  for (int i = 0; i < 10000 && !ending_outputs->has_sink("x"); ++i) std::this_thread::sleep_for(1ms);
  return layer;
}

void open_tone(MciLayer& layer, const std::string& alias) {
  if (layer.send("open \"" + ending_folder + "/tone.wav\" type mpegvideo alias " + alias) != 0) std::_Exit(41);
}

// exit() called on a player's decoding thread (a library giving up inside
// the decoder or the sound system): the hooks do not wait for that thread, stop the other
// players, and the library's exit follows with the status.
[[noreturn]] void exit_on_a_decoding_thread() {
  MciLayer& layer = layer_with_a_player("tone.wav");
  ending_outputs->on_open = [](std::string_view alias) {
    if (alias == "a") end_through_exit(3, library_exit_checks);
  };
  open_tone(layer, "a");
  for (;;) std::this_thread::sleep_for(1s);
}

// The same while the player is closing, so that its closing thread waits
// for the decoding thread when exit() comes.
[[noreturn]] void exit_on_the_decoding_thread_of_a_closing_player() {
  MciLayer& layer = layer_with_a_player("tone.wav");
  Gate gate;
  ending_outputs->on_open = [&](std::string_view alias) {
    if (alias != "a") return;
    gate.pass();
    end_through_exit(3, library_exit_checks);
  };
  open_tone(layer, "a");
  gate.wait_for_arrival();
  layer.send("close a");
  gate.open();
  for (;;) std::this_thread::sleep_for(1s);
}

// exit() inside a command, on the thread that sent it (a library giving up
// in the middle of an open): the stop does not wait for that command.
[[noreturn]] void exit_inside_a_command() {
  MciLayer& layer = layer_with_a_player("tone.wav");
  ending_outputs->on_prepare = [] { end_through_exit(3, library_exit_checks); };
  open_tone(layer, "a");
  std::_Exit(42);
}

TEST(MediaLayerEnding, ExitOnAPlayersThreadOrInsideACommandEndsWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_on_a_decoding_thread(), ::testing::ExitedWithCode(3 + LIBRARY_EXIT), "");
  EXPECT_EXIT(exit_on_the_decoding_thread_of_a_closing_player(), ::testing::ExitedWithCode(3 + LIBRARY_EXIT), "");
  EXPECT_EXIT(exit_inside_a_command(), ::testing::ExitedWithCode(3 + LIBRARY_EXIT), "");
}

// The kernel's name for a thread's system call while it waits in it.
bool waiting_in_futex(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string call;
  f >> call;
  return call == std::to_string(SYS_futex);
}

// A command in progress on another thread (its open waits inside the
// sound system) holds the stop back: the players are stopped only once it
// has returned, the one it made too. Then the layer opens nothing more.
[[noreturn]] void stop_during_a_command() {
  MciLayer& layer = layer_with_a_player("tone.wav");
  Gate gate;
  ending_outputs->on_prepare = [&] { gate.pass(); };
  std::uint32_t opened = 99;
  std::thread command([&] { opened = layer.send("open \"" + ending_folder + "/tone.wav\" type mpegvideo alias a"); });
  gate.wait_for_arrival();
  std::atomic<pid_t> stopper_tid{0};
  std::atomic<bool> stopped{false};
  bool all_stopped = false;
  std::thread stopper([&] {
    stopper_tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
    all_stopped = run_stop_hooks();
    stopped.store(true);
  });
  // Until the stop waits, or has finished (which it must not have).
  while (!stopped.load() && (stopper_tid.load() == 0 || !waiting_in_futex(stopper_tid.load()))) {
    std::this_thread::sleep_for(1ms);
  }
  if (stopped.load()) std::_Exit(50);
  if (ending_outputs->loudest("x", 2400) < 0.4) std::_Exit(51);  // x still plays while the command runs
  gate.open();
  command.join();
  stopper.join();
  if (opened != 0) std::_Exit(52);
  if (!all_stopped) std::_Exit(53);
  if (ending_outputs->has_sink("x") || ending_outputs->has_sink("a")) std::_Exit(54);
  if (layer.send("open \"" + ending_folder + "/tone.wav\" type mpegvideo alias b") != MCI_OUT_OF_RESOURCES) {
    std::_Exit(55);
  }
  std::error_code ec;
  fs::remove_all(ending_folder, ec);
  std::_Exit(0);
}

// A command that never returns: the stop gives up at the deadline, saying
// that a thread was left running (the process then ends at once).
[[noreturn]] void stop_while_a_command_never_returns() {
  MciLayer& layer = layer_with_a_player("tone.wav");
  Gate gate;
  ending_outputs->on_prepare = [&] { gate.pass(); };
  std::thread([&] { layer.send("open \"" + ending_folder + "/tone.wav\" type mpegvideo alias a"); }).detach();
  gate.wait_for_arrival();
  const auto t0 = Clock::now();
  const bool all_stopped = run_stop_hooks();
  const auto waited = Clock::now() - t0;
  std::error_code ec;
  fs::remove_all(ending_folder, ec);
  if (all_stopped) std::_Exit(60);
  if (waited < STOP_HOOKS_WAIT - 100ms) std::_Exit(61);
  if (waited > STOP_HOOKS_WAIT + 2s) std::_Exit(62);
  std::_Exit(0);
}

TEST(MediaLayerEnding, ACommandInProgressHoldsTheStopBackUntilTheDeadline) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stop_during_a_command(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(stop_while_a_command_never_returns(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace miravel::platform

// Bit-exact record of what the synthesizer renders for a set of loads. Any
// change to the sample stream (rounding, order of operations, state carried
// between blocks) changes a hash; rewrites meant to be faster must keep them.
//
// The recorded values come from this build machine's libm: glibc picks its
// sin/exp variant per CPU, so on another processor a rare last-bit difference
// could change a hash without anything being wrong.
//
// With MIRAVEL_RENDER_DUMP set to a folder, every case also writes its samples
// there (one raw little-endian int16 file per case), so that two builds can be
// compared with bench/compare_renders.py when a change is meant to move bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/synth_engine.h"
#include "support/ambience_caps.h"

namespace miravel {
namespace {

// Block sizes cycled through by every case: the usual block, short and odd
// sizes (an odd last position is never written), and empty calls.
constexpr std::size_t BLOCK_SIZES[] = {4096, 1234, 4097, 0, 2, 4096, 3000, 1, 777};

struct Render {
  SynthEngine engine;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a 64
  std::size_t block = 0;
  std::uint32_t strikes = 0;
  std::uint32_t ends = 0;
  std::vector<std::int16_t> kept;  // every written sample, when dumping
  bool keep = false;

  // Renders `seconds` of `p` and folds every written sample into the hash.
  void play(const AudioParams& p, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * 48000.0);
    std::vector<std::int16_t> buf(4097);
    std::size_t done = 0;
    while (done < frames) {
      std::size_t n = BLOCK_SIZES[block++ % std::size(BLOCK_SIZES)];
      if (n / 2 > frames - done) n = 2 * (frames - done);
      engine.render_block(p, strikes, ends, buf.data(), n);
      for (std::size_t i = 0; i < n / 2 * 2; ++i) {
        hash ^= static_cast<std::uint16_t>(buf[i]);
        hash *= 1099511628211ull;
      }
      if (keep) kept.insert(kept.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n / 2 * 2));
      done += n / 2;
    }
  }
};

AudioParams quiet() {
  AudioParams p;
  p.music_on = false;
  p.effects_on = false;
  p.breath_on = false;
  p.ambience = 0;
  return p;
}

AudioParams tone(std::uint64_t mode, std::uint64_t modulation) {
  AudioParams p = quiet();
  p.music_on = true;
  p.music_mode = mode;
  p.modulation = modulation;
  p.carrier_hz = 852.0f;
  p.carrier2_hz = 963.0f;
  p.beat_hz = 7.5f;
  p.music_volume = 0.7f;
  return p;
}

AudioParams layers(std::uint32_t bits) {
  AudioParams p = quiet();
  p.ambience = bits;
  p.ambience_volume = 0.8f;
  return p;
}

AudioParams breath(std::uint64_t guide, bool chime) {
  AudioParams p = quiet();
  p.breath_on = true;
  p.breath_guide = guide;
  p.chime = chime;
  p.breath_pattern = {1.5f, 0.5f, 2.0f, 0.7f};
  p.breath_volume = 0.8f;
  return p;
}

struct Case {
  std::string name;
  std::uint64_t expected;
  std::function<void(Render&)> play;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  const std::uint64_t tone_hash[4] = {0xAF8D870968D2FC40ull, 0xAE5D54D37CBC1D01ull, 0x147BDF9D8C62782Full,
                                      0xB015FDE75B312F16ull};
  for (std::uint64_t mode = 0; mode < 3; ++mode)
    c.push_back(
        {"tone mode " + std::to_string(mode), tone_hash[mode], [mode](Render& r) { r.play(tone(mode, 0), 1.5); }});
  // Own files: the tones only fade out after the switch.
  c.push_back({"tone mode 3 fade", tone_hash[3], [](Render& r) {
                 r.play(tone(0, 0), 0.5);
                 r.play(tone(3, 0), 1.0);
               }});
  const std::uint64_t mod_hash[3] = {0x0E92FE22701085AAull, 0x4259743A69C772A9ull, 0x17985AC8246512EAull};
  for (std::uint64_t m = 1; m <= 3; ++m)
    c.push_back({"modulation " + std::to_string(m), mod_hash[m - 1], [m](Render& r) {
                   AudioParams p = tone(m == 2 ? 1 : 0, m);
                   r.play(p, 3.0);
                   p.carrier2_hz = 0.0f;  // one carrier from here on
                   r.play(p, 1.0);
                 }});
  const std::uint64_t layer_hash[11] = {0x04D14DDD3CEA8B0Aull, 0x620BACA4FF3CC694ull, 0x7E5BF599B3BD9CDAull,
                                        0xFFC720AD84D12CC0ull, 0x53A0A5C96DD1F4D7ull, 0xA979F4394EE526B4ull,
                                        0x4F056F6C4AB774D4ull, 0xDAD05CA93D8C0D81ull, 0xC8480FCE121D526Aull,
                                        0x34C9AB1F36E8C556ull, 0x653238DC3E7EFEC7ull};
  for (unsigned l = 1; l <= 10; ++l)
    c.push_back({"layer " + std::to_string(l), layer_hash[l], [l](Render& r) {
                   // Thunder's first clap comes after 4 s; waves need a swell.
                   r.play(layers(1u << l), l == AMBIENCE_THUNDER ? 6.0 : 2.5);
                   r.play(layers(0), 1.0);  // fade out
                 }});
  c.push_back({"all layers", layer_hash[0], [](Render& r) {
                 r.play(layers(0x7FEu), 2.0);
                 r.play(layers(0x2A4u), 1.0);  // some fade out, others change level
                 r.play(layers(0x7FEu), 1.0);
               }});
  const std::uint64_t breath_hash[5] = {0x824EE2963E1507B1ull, 0xC2B65D522C699CAFull, 0xE43D70AB37BC42DCull,
                                        0xE3BA5E35B68FFE21ull, 0xB1483FDD6DC5E2F9ull};
  for (std::uint64_t g = 0; g < 4; ++g)
    c.push_back({"breath guide " + std::to_string(g), breath_hash[g], [g](Render& r) {
                   AudioParams p = breath(g, true);
                   r.play(p, 3.0);
                   p.breath_elapsed = 2.0;  // a jump: clock reset, phase counts as new
                   r.play(p, 2.0);
                   p.breath_on = false;  // the cue fades out, chimes ring on
                   r.play(p, 1.0);
                 }});
  c.push_back({"breath without chimes, short pattern", breath_hash[4], [](Render& r) {
                 AudioParams p = breath(0, false);
                 r.play(p, 1.5);
                 p.breath_pattern = {0.1f, 0.1f, 0.1f, 0.1f};
                 r.play(p, 1.0);
               }});
  const std::uint64_t strike_hash[3] = {0x76B12955E9FD5675ull, 0x31684A26A0B18EB7ull, 0x8F569C46EE621B65ull};
  c.push_back({"strikes with distinct tails", strike_hash[0], [](Render& r) {
                 AudioParams p = quiet();
                 p.effect_volume = 0.9f;
                 for (int i = 0; i < 30; ++i) {
                   p.effect_sound = static_cast<std::uint64_t>(i % 3);
                   p.tail = 0.2f + 0.13f * static_cast<float>(i);
                   ++r.strikes;
                   if (i % 5 == 0) {
                     p.end_sound = 1 + static_cast<std::uint64_t>(i % 2);
                     ++r.ends;
                   }
                   r.play(p, 0.1);
                 }
                 r.play(p, 1.0);
               }});
  c.push_back({"periodic strikes", strike_hash[1], [](Render& r) {
                 AudioParams p = quiet();
                 p.effects_on = true;
                 p.effect_sound = 1;
                 p.effect_interval = 0.3f;
                 p.tail = 4.0f;
                 r.play(p, 3.0);
                 p.effect_sound = 2;
                 p.effect_interval = 0.1f;  // below the shortest interval
                 r.play(p, 1.0);
                 p.effect_sound = 0;
                 r.play(p, 1.0);
               }});
  c.push_back({"every queue at its cap", strike_hash[2], [](Render& r) {
                 AudioParams p = tone(0, 3);
                 p.ambience = 0x7FEu;
                 p.ambience_volume = 0.6f;
                 p.breath_on = true;
                 p.breath_guide = 0;
                 p.breath_pattern = {4.0f, 2.0f, 6.0f, 0.0f};
                 p.effects_on = true;
                 p.effect_sound = 1;
                 p.effect_interval = 0.3f;
                 p.tail = 4.0f;
                 r.play(p, 1.0);
                 testing_support::fill_every_list_to_cap(r.engine.layers());
                 r.play(p, 7.5);
               }});
  return c;
}

void dump(const char* folder, const std::string& name, const std::vector<std::int16_t>& samples) {
  std::string file = name;
  for (char& ch : file)
    if (ch == ' ' || ch == ',') ch = '_';
  std::ofstream out(std::string(folder) + "/" + file + ".raw", std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  ASSERT_TRUE(out.good()) << "could not write " << file << " in " << folder;
}

TEST(RenderHash, EveryLoadRendersTheRecordedSamples) {
  const char* folder = std::getenv("MIRAVEL_RENDER_DUMP");
  for (const Case& c : cases()) {
    auto run = std::make_unique<Render>();
    run->keep = folder != nullptr;
    c.play(*run);
    if (folder) dump(folder, c.name, run->kept);
    char got[32];
    std::snprintf(got, sizeof got, "0x%016llX", static_cast<unsigned long long>(run->hash));
    EXPECT_EQ(run->hash, c.expected) << c.name << ": rendered " << got;
  }
}

}  // namespace
}  // namespace miravel

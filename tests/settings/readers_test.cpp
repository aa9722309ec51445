/*
 * Checks that each settings reader turns INI text into its parameter struct. Absent keys give
 * defaults, out-of-range numbers are clamped, and NaN and unknown names fall back to defaults,
 * while known names pick table indices. Each test builds a document from literal text through Doc,
 * reads it through a plain or a state scope, and compares fields. Most tests pair an empty
 * document, which shows the defaults, with one document that pushes every key past its limits.
 */
#include "settings/readers.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/scenes.h"

namespace miravel {
namespace {

// Test document holder. The scopes it returns keep a pointer to doc, so the Doc must outlive them.
// Reading from a temporary, as in read_breath_settings(Doc("").scope()), works because the
// temporary lives to the end of the full expression.
struct Doc {
  explicit Doc(std::string_view text) : doc(IniDoc::from_lines(IniDoc::split_lines(text))) {}
  // With no state name, keys are read from the ordinary sections.
  IniScope scope() const { return IniScope{&doc, std::nullopt}; }
  // Reads keys written as section.key inside the named state section. As StateWithoutFileClearsIt
  // shows, a key missing there is not taken from the ordinary section.
  IniScope state(std::string name) const { return IniScope{&doc, std::move(name)}; }
  IniDoc doc;
};

TEST(AudioReader, DefaultsAndClamps) {
  const Doc empty("");
  const AudioParams d = read_audio_settings(empty.scope());
  EXPECT_EQ(d, AudioParams{});
  EXPECT_FALSE(d.music_on);
  EXPECT_EQ(d.carrier_hz, 852.0f);
  EXPECT_EQ(d.end_sound, 1u);

  // Every value here is outside its range or malformed: carrier_hz 10 is raised to 20, carrier2_hz
  // 5000 is lowered to 4000, beat_hz nan keeps 6, volume 250 percent caps at 1.0, and the file
  // path loses its surrounding spaces.
  const Doc doc(
      "[背景音樂]\nenabled=1\nmode=純音\ncarrier_hz=10\ncarrier2_hz=5000\nbeat_hz=nan\n"
      "volume=250\nfile= /m/a.mp3 \nmodulation=海浪\nambience=海浪,蛙鳴,無\nambience_volume=-5\n"
      "[背景音效]\nenabled=true\nsound=檔案\ninterval_sec=0.1\ntail=9\nvolume=35.6\n"
      "file=/e.wav\nend_sound=不敲\n");
  const AudioParams p = read_audio_settings(doc.scope());
  EXPECT_TRUE(p.music_on);
  EXPECT_EQ(p.music_mode, 2u);
  EXPECT_EQ(p.carrier_hz, 20.0f);
  EXPECT_EQ(p.carrier2_hz, 4000.0f);
  EXPECT_EQ(p.beat_hz, 6.0f);
  EXPECT_EQ(p.music_volume, 1.0f);
  EXPECT_EQ(p.music_file, "/m/a.mp3");
  EXPECT_EQ(p.modulation, 3u);
  // 1040 = 1024 + 16, so two bits are set; bit 10 is 蛙鳴, as write_list in values_test shows.
  EXPECT_EQ(p.ambience, 1040u);
  EXPECT_EQ(p.ambience_volume, 0.0f);
  // Only the text 1 turns a switch on, so enabled=true leaves effects off.
  EXPECT_FALSE(p.effects_on);
  EXPECT_EQ(p.effect_sound, 3u);
  // An interval of 0.1 seconds is raised to the 0.5 floor, and tail 9 is lowered to 4.
  EXPECT_EQ(p.effect_interval, 0.5f);
  EXPECT_EQ(p.tail, 4.0f);
  // Percent values keep their fraction, so 35.6 reads as 0.356.
  EXPECT_FLOAT_EQ(p.effect_volume, 0.356f);
  EXPECT_EQ(p.effect_file, "/e.wav");
  EXPECT_EQ(p.end_sound, 0u);
  // The breathing fields are not read here.
  EXPECT_EQ(p.breath_pattern, (std::array<float, 4>{4, 0, 6, 0}));
  EXPECT_TRUE(p.chime);
}

TEST(AudioReader, StateWithoutFileClearsIt) {
  // The state holds only the volume, so music_file comes back empty rather than as /a.mp3 from the
  // ordinary section, and volume 50 gives 0.5.
  const Doc doc("[背景音樂]\nfile=/a.mp3\nend_sound=xx\n[狀態 1]\n背景音樂.volume=50\n");
  const AudioParams p = read_audio_settings(doc.state("狀態 1"));
  EXPECT_EQ(p.music_file, "");
  EXPECT_EQ(p.music_volume, 0.5f);
  // end_sound=xx matches no known name, so the plain scope keeps the default 1.
  EXPECT_EQ(read_audio_settings(doc.scope()).end_sound, 1u);
}

TEST(BreathReader, DefaultsAndClamps) {
  const BreathSettings d = read_breath_settings(Doc("").scope());
  EXPECT_EQ(d.pattern, 0u);
  EXPECT_EQ(d.custom, (std::array<float, 4>{4, 2, 6, 0}));
  EXPECT_EQ(d.minutes, 5.0f);
  EXPECT_EQ(d.guide, 0u);
  EXPECT_TRUE(d.chime);
  EXPECT_EQ(d.volume, 0.5f);
  EXPECT_EQ(d.background, 2u);
  EXPECT_EQ(d.orb_transparency, 0.0f);
  EXPECT_EQ(d.orb_color, (std::array<float, 3>{110, 210, 255}));
  EXPECT_FALSE(d.enabled || d.running || d.finished || d.color_ready);

  struct Case {
    std::string_view custom;
    std::array<float, 4> expected;
  };
  // A custom cycle with fewer than four numbers keeps the default. Words that are not numbers, and
  // NaN, are skipped, and the first four numbers are used. Each slot is then clamped: 30 becomes
  // 20 in the first, -1 becomes 0 in the second, 0.5 and -inf become 1 in the third, and 1e9
  // becomes 20 in the fourth.
  const Case cases[] = {
      {"4,4,4", {4, 2, 6, 0}},       {"30,-1,0.5,2", {20, 0, 1, 2}},        {"4,x,4,4,4", {4, 4, 4, 4}},
      {"nan,5,5,5,5", {5, 5, 5, 5}}, {"inf,inf,-inf,1e9", {20, 20, 1, 20}},
  };
  for (const auto& c : cases) {
    const Doc doc(std::string("[呼吸練習]\ncustom=") + std::string(c.custom) + "\n");
    EXPECT_EQ(read_breath_settings(doc.scope()).custom, c.expected) << c.custom;
  }

  // minutes 500 caps at 120, volume 20 is a percent giving 0.2, orb_transparency 101 caps at 1.0,
  // and the names select their table indices.
  const Doc doc(
      "[呼吸練習]\npattern=4-7-8 呼吸\nminutes=500\nguide=無\nchime=0\nvolume=20\n"
      "background=深色\norb_transparency=101\n");
  const BreathSettings b = read_breath_settings(doc.scope());
  EXPECT_EQ(b.pattern, 2u);
  EXPECT_EQ(b.minutes, 120.0f);
  EXPECT_EQ(b.guide, 3u);
  EXPECT_FALSE(b.chime);
  EXPECT_FLOAT_EQ(b.volume, 0.2f);
  EXPECT_EQ(b.background, 0u);
  EXPECT_EQ(b.orb_transparency, 1.0f);
  EXPECT_EQ(read_breath_settings(Doc("[呼吸練習]\npattern=自訂\n").scope()).pattern, 5u);
}

TEST(CosmosReader, DefaultsAndClamps) {
  const CosmosSettings d = read_cosmos_settings(Doc("").scope());
  EXPECT_FALSE(d.enabled);
  EXPECT_EQ(d.mode, 0u);
  EXPECT_EQ(d.fixed, 7u);
  EXPECT_EQ(d.kinds, 1023u);
  EXPECT_EQ(d.interval_sec, 45.0f);
  EXPECT_EQ(d.brightness, 0.85f);
  EXPECT_TRUE(d.names && d.breathe);
  EXPECT_EQ(d.breathe_amount, 0.6f);
  EXPECT_EQ(d.current, 1u);
  EXPECT_EQ(d.next, 1u);
  EXPECT_EQ(d.fade, -1.0f);
  // seed_a is derived from the random state and scaled into [0, 100).
  EXPECT_EQ(d.seed_a, unit_from_state(d.rng_state) * 100.0f);
  EXPECT_GE(d.seed_a, 0.0f);
  EXPECT_LT(d.seed_a, 100.0f);

  // The unknown word xx in kinds is ignored, leaving bits 0 and 9 (513 = 512 + 1). interval_sec 1
  // is raised to 10, brightness 50 gives 0.5, and breathe_amount nan keeps 0.6.
  const Doc doc(
      "[宇宙背景]\nenabled=1\nkinds=太陽,黑洞,xx\nmode=固定\nfixed=黑洞\ninterval_sec=1\n"
      "brightness=50\nnames=0\ntunnel_transparency=30\nbreathe=0\nbreathe_amount=nan\n");
  const CosmosSettings c = read_cosmos_settings(doc.scope());
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.kinds, 513u);
  EXPECT_EQ(c.mode, 2u);
  EXPECT_EQ(c.fixed, 25u);
  EXPECT_EQ(c.interval_sec, 10.0f);
  EXPECT_EQ(c.brightness, 0.5f);
  EXPECT_FALSE(c.names || c.breathe);
  EXPECT_FLOAT_EQ(c.tunnel_transparency, 0.3f);
  EXPECT_EQ(c.breathe_amount, 0.6f);
  // An empty kinds value clears every bit, unlike an absent key, which keeps the default 1023.
  EXPECT_EQ(read_cosmos_settings(Doc("[宇宙背景]\nkinds=\nfixed=Jupiter\n").scope()).kinds, 0u);
  EXPECT_EQ(read_cosmos_settings(Doc("[宇宙背景]\nfixed=Jupiter\n").scope()).fixed, 7u);
  // fixed also accepts this name, giving index 15.
  EXPECT_EQ(read_cosmos_settings(Doc("[宇宙背景]\nfixed=HD 189733 b\n").scope()).fixed, 15u);
}

TEST(CosmosReader, ClockSeeds) {
  // A negative clock is replaced by 7 and then stepped once. A valid clock is increased by one and
  // then stepped, so 1000 gives step(1001).
  EXPECT_EQ(cosmos_seed_state(-5), 7575888327u);  // 7 after one step
  std::uint64_t x = 1001;
  EXPECT_EQ(cosmos_seed_state(1000), xorshift64_step(x));
  // For flying characters the clock plus one is used without stepping, and a negative clock gives
  // 11.
  EXPECT_EQ(flying_chars_seed_state(-1), 11u);
  EXPECT_EQ(flying_chars_seed_state(1000), 1001u);
  // Only the top 24 bits count: this input has all of them set and its low 40 bits clear, giving
  // 16777215 times the constant shown.
  EXPECT_EQ(unit_from_state(0xFFFFFF0000000000ull), 16777215.0f * 5.9604645e-8f);
}

TEST(SceneryReader, DefaultsAndClamps) {
  const ScenerySettings d = read_scenery_settings(Doc("").scope());
  EXPECT_FALSE(d.enabled);
  EXPECT_EQ(d.kinds, (std::array<bool, 6>{true, true, true, true, true, true}));
  EXPECT_EQ(d.density, 1.0f);
  EXPECT_EQ(d.brightness, 0.7f);
  // The space after the comma is trimmed. density 9 caps at 2.5, and brightness 12 gives 0.12.
  const Doc doc("[沿途風光]\nenabled=1\nkinds=蓮花, 太極八卦\ndensity=9\nbrightness=12\n");
  const ScenerySettings s = read_scenery_settings(doc.scope());
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.kinds, (std::array<bool, 6>{true, false, false, false, true, false}));
  EXPECT_EQ(s.density, 2.5f);
  EXPECT_FLOAT_EQ(s.brightness, 0.12f);
  // An empty kinds list clears all six flags, and density 0 is raised to the 0.25 floor.
  EXPECT_EQ(read_scenery_settings(Doc("[沿途風光]\nkinds=\ndensity=0\n").scope()).kinds, (std::array<bool, 6>{}));
  EXPECT_EQ(read_scenery_settings(Doc("[沿途風光]\ndensity=0\n").scope()).density, 0.25f);
}

TEST(FlyingCharsReader, DefaultsAndClamps) {
  const FlyingChars d = read_flying_chars_settings(Doc("").scope());
  EXPECT_FALSE(d.enabled);
  EXPECT_TRUE(d.items.empty() && d.pool.empty());
  EXPECT_EQ(d.count, 24.0f);
  EXPECT_EQ(d.speed, 1.0f);
  EXPECT_EQ(d.size, 1.0f);
  EXPECT_EQ(d.brightness, 0.85f);
  EXPECT_EQ(d.orientation + d.direction + d.path + d.color, 0u);
  // count 2 is raised to 3, speed 0 to 0.1, and size 10 is lowered to 3; brightness 40 percent
  // gives 0.4.
  const Doc doc(
      "[扶乩飛字]\nenabled=1\norientation=放射\ndirection=近→遠\npath=漩飛\ncount=2\n"
      "speed=0\nsize=10\ncolor=跟著風格\nbrightness=40\n");
  const FlyingChars f = read_flying_chars_settings(doc.scope());
  EXPECT_TRUE(f.enabled);
  EXPECT_EQ(f.orientation, 1u);
  EXPECT_EQ(f.direction, 1u);
  EXPECT_EQ(f.path, 1u);
  EXPECT_EQ(f.count, 3.0f);
  EXPECT_EQ(f.speed, 0.1f);
  EXPECT_EQ(f.size, 3.0f);
  EXPECT_EQ(f.color, 3u);
  EXPECT_FLOAT_EQ(f.brightness, 0.4f);
  // count caps at 120.
  EXPECT_EQ(read_flying_chars_settings(Doc("[扶乩飛字]\ncount=500\n").scope()).count, 120.0f);
}

TEST(RingWaveAndWarpReaders, DefaultsAndClamps) {
  const RingWaveSettings r0 = read_ring_wave_settings(Doc("").scope());
  EXPECT_FALSE(r0.enabled);
  EXPECT_EQ(r0.shape, 0u);
  EXPECT_EQ(r0.brightness, 0.7f);
  EXPECT_TRUE(r0.pulse);
  // brightness -1 is clamped up to 0.
  const RingWaveSettings r =
      read_ring_wave_settings(Doc("[音波]\nenabled=1\nshape=音波漣漪\nbrightness=-1\npulse=0\n").scope());
  EXPECT_TRUE(r.enabled);
  EXPECT_EQ(r.shape, 2u);
  EXPECT_EQ(r.brightness, 0.0f);
  EXPECT_FALSE(r.pulse);

  const WarpSettings w0 = read_warp_settings(Doc("").scope());
  EXPECT_EQ(w0.color, 0u);
  EXPECT_EQ(w0.mono, 0u);
  EXPECT_EQ(w0.speed, 1.5f);
  EXPECT_EQ(w0.swirl, 0.0f);
  // warp_speed 7 caps at 5, and warp_swirl 25 reads as the percent 0.25. 粉 is entry 7 of
  // WARP_MONO_COLORS.
  const WarpSettings w =
      read_warp_settings(Doc("[通道]\nwarp_color=單色\nwarp_mono=粉\nwarp_speed=7\nwarp_swirl=25\n").scope());
  EXPECT_EQ(w.color, 2u);
  EXPECT_EQ(w.mono, 7u);
  EXPECT_EQ(w.speed, 5.0f);
  EXPECT_EQ(w.swirl, 0.25f);
  // The English word matches no name, so mono stays at 0.
  EXPECT_EQ(read_warp_settings(Doc("[通道]\nwarp_mono=pink\n").scope()).mono, 0u);
}

}  // namespace
}  // namespace miravel
